#include "document/cacheelement.h"

#include "document/xmldom.h"

CXmlNode CacheElement(const CXmlNode& wpt)
{
    const pugi::xml_node node = wpt.RawNode();
    if (!node)
        return CXmlNode();
    if (const pugi::xml_node cache = node.child("groundspeak:cache"))
        return CXmlNode(cache);
    return CXmlNode(node.child("extensions").child("groundspeak:cache"));
}
