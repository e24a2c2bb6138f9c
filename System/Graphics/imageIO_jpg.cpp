/*
 * Returns false at once, leaving stream position and picture untouched.
 */
#include "imageIO_jpg.h"

namespace Kel {

bool cIO_jpg::load(cFile&, cImage&, unsigned)
{
    return false;
}

bool cIO_jpg::save(cFile&, cImage&, unsigned)
{
    return false;
}

} // namespace Kel
