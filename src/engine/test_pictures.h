// The test pictures: a file per surface type that holds a 352 x 288 picture in the type's own
// pixel format (raw rows, top to bottom, no header; plain or LZ-compressed), found through the
// configuration's "TESTFILES"/"NOTESTFILES" and the test-picture folder, read into the test
// buffer and, for a primary type, resized to the test mode.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "engine/test_surfaces.h"
#include "platform/abi/ddraw.h"
#include "report/result_codes.h"

namespace ui {
class EditBox;
}

namespace engine {

// The length of a type's picture file: bit depth x 101376 / 8 bytes.
size_t TestPictureBytes(const ddraw::DDSURFACEDESC& desc);

// How the search for a type's picture file ended: found; the type has no name; neither
// "TESTFILES" nor "NOTESTFILES" names a file for it; the user cancelled the folder question; the
// file is not in the folder the user chose either.
enum class PictureSearch { kFound, kNoName, kNoEntry, kCancelled, kMissing };

// The search for the picture file of the surface type typeName, writing nothing: the value of
// "TESTFILES" (or else "NOTESTFILES") joined to the test-picture folder; when no file is there,
// the user is asked for the folder (which is stored as the new "TESTFILEPATH") and the name is
// read again. *path holds the file found, or with kMissing the path looked for last.
PictureSearch LocateTestPicture(std::string_view typeName, std::string* path);

// The same search as the benchmark reports it. Results: 0 with *path; ERR_USERBREAK when the user
// cancels the question (the whole run ends); ERR_FILENOTFOUND when the type is skipped, with the
// reason written to the log: "Unknown surface type." (no name), "Unsupported surface type (no
// data file found)." (no entry), or "File not found: " and the path.
report::ResultCode FindTestPicture(std::string_view typeName, ui::EditBox* log, std::string* path);

// Reads the picture file into the context's test buffer (through the LZ layer) and, for a
// primary type, resizes it to the test mode (nearest neighbour: output row y takes source row
// y x 288 / h, output pixel x source pixel x x 352 / w). 0; ERR_FILENOTFOUND when the file cannot
// be opened or its (expanded) length is not exactly TestPictureBytes(desc); ERR_NOENLARGE (a
// warning: the test still runs) when it could not be resized and the buffer holds copies of it, one
// after another.
report::ResultCode LoadTestPicture(const ddraw::DDSURFACEDESC& desc, TestDrawContext& context,
                                   std::string_view path);

}  // namespace engine
