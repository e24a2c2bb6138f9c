// MD5Loader: reads and writes MD5 mesh and animation text files into and from
// MD5Mesh and MD5Anim. Holds no state; any thread, one object per call.
// Fails by false: an unreadable or unwritable path, a text that names none of
// the model's sections (its count line or blocks), or one whose count lines
// keep growing the arrays beyond what its size accounts for. A file cut short
// is read as far as it goes. A failed read leaves the caller's object untouched.
#pragma once

#include "kelExport.h"

namespace Kel {

class MD5Anim;
class MD5Mesh;

class KEL_API MD5Loader
{
public:
    MD5Loader() = default;
    MD5Loader(const MD5Loader&) = default;
    MD5Loader& operator=(const MD5Loader&) { return *this; }

    // Ends with the mesh's buildHierarchy and defaultPose.
    bool loadModel(const char* path, MD5Mesh& mesh);
    // Ends with the animation's precalc.
    bool loadAnim(const char* path, MD5Anim& anim);
    bool saveModel(const char* path, const MD5Mesh& mesh);
    bool saveAnim(const char* path, const MD5Anim& anim);
};

} // namespace Kel
