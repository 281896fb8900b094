#include "common/typetable.h"

bool TypeTextMatches(QStringView fromFile, QStringView rowText)
{
    return fromFile == rowText;
}
