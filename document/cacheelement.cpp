/*
 * Finds a waypoint's cache element by one rule with two ways in: the node overload collects the
 * candidates and leaves out the extensions once a direct cache is found, while the pair overload
 * ranks them.
 */
#include "document/cacheelement.h"

#include "document/xmldom.h"

CXmlNode CacheElement(const CXmlNode& wpt)
{
    const pugi::xml_node node = wpt.RawNode();
    if (!node)
        return CXmlNode();
    const CXmlNode ownCache(node.child("groundspeak:cache"));
    return CacheElement(ownCache, ownCache ? CXmlNode() : CXmlNode(node.child("extensions")));
}

CXmlNode CacheElement(const CXmlNode& ownCache, const CXmlNode& extensions)
{
    if (ownCache)
        return ownCache;
    return CXmlNode(extensions.RawNode().child("groundspeak:cache"));
}
