// The sample host's pictures: a line of text drawn by the glyph rasteriser into
// a font texture, and a normal map made from the text's coverage, written as
// TGA files beside the host. Main thread; false (with a line on the output)
// when the face is missing or a file cannot be written.
#pragma once

#include <string>

namespace sample {

bool writePictures(const std::string& folder);

} // namespace sample
