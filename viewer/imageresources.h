#pragma once
// The names by which pages ask for built-in pictures, and the number of the
// "IMAGE" resource each one is stored under.

#include <QString>

// The resource number of the picture called `strName`, or 0 for a name that
// is not built in (the empty name included). Letter case counts.
int FindImageResource(const QString& strName);
