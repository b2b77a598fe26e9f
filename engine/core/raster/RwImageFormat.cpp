// Image file formats registered by extension, and the search path along which
// image files are found. Names arrive in the game's form (Windows separators);
// the file functions resolve them on disk.
#include <cctype>
#include <cstring>
#include <initializer_list>

#include "RwEngine.h"
#include "RwImage.h"

namespace {

// ".", at most 18 characters of the extension, the terminator.
constexpr size_t kMaxExtensionChars = rwIMAGEFORMATEXTENSIONLENGTH - 2;

RwImageModuleData &Module() { return *RwImageGetModuleData(); }

// True for names such as "\a.bmp", "/a.bmp" or "C:a.bmp", which PathSearch then tries without the
// search path. The cast matters because isalpha is undefined for negative characters.
bool IsAbsolute(const RwChar *name)
{
    if (name[0] == '\\' || name[0] == '/') return true;
    return std::isalpha((unsigned char)name[0]) && name[1] == ':';
}

// Grows the shared scratch buffer and does not shrink it. Growing may move the buffer, so pointers
// into it must be fetched again after a call; on failure the old buffer remains.
bool EnsureScratch(size_t size)
{
    RwImageModuleData &m = Module();
    if (m.scratchMem && (size_t)m.scratchMemSize >= size) return true;
    RwChar *grown = (RwChar *)RwRealloc(m.scratchMem, size);
    if (grown == nullptr) {
        RwErrorReport(E_RW_NOMEM, size);
        return false;
    }
    m.scratchMem = grown;
    m.scratchMemSize = (RwInt32)size;
    return true;
}

// Calls `action` with each candidate file name (in the scratch buffer, with
// room for `extra` more characters) until it returns false.
template <class Action>
void PathSearch(const RwChar *name, size_t extra, Action action)
{
    const size_t nameLength = std::strlen(name);
    const RwChar *path = Module().imagePath;
    if (IsAbsolute(name) || path == nullptr || path[0] == 0) {
        // The size must include the terminator, so extra has to be at least 1.
        if (!EnsureScratch(nameLength + extra)) return;
        std::memcpy(Module().scratchMem, name, nameLength + 1);
        action(Module().scratchMem);
        return;
    }
    // Entries are joined to the name as they stand, so each needs its own closing separator:
    // "models\;txd\" with "a.bmp" gives "models\a.bmp", then "txd\a.bmp". An empty entry between
    // two semicolons tries the bare name, while a closing semicolon adds nothing.
    for (const RwChar *entry = path; *entry;) {
        const RwChar *end = std::strchr(entry, ';');
        const size_t entryLength = end ? (size_t)(end - entry) : std::strlen(entry);
        if (!EnsureScratch(entryLength + nameLength + extra)) return;
        RwChar *candidate = Module().scratchMem;
        std::memcpy(candidate, entry, entryLength);
        std::memcpy(candidate + entryLength, name, nameLength + 1);
        if (!action(candidate) || end == nullptr) return;
        entry = end + 1;
    }
}

RwBool FileExists(const RwChar *name) { return RWSRCGLOBAL(fileFuncs).exists(name); }

// The text from the last "." of `text`, or null.
const RwChar *Extension(const RwChar *text) { return std::strrchr(text, '.'); }

// Cuts off drive and directories, so a dot in a directory is not mistaken for an extension:
// "a.b\tex" gives "tex".
const RwChar *FilePart(const RwChar *name)
{
    const RwChar *part = name;
    for (const RwChar *p = name; *p; ++p)
        if (*p == ':' || *p == '/' || *p == '\\') part = p + 1;
    return part;
}

// Matches the extension, dot included, in all lower or all upper case; a mixed ".Bmp" finds
// nothing. With needWriter, formats that cannot write are passed over.
RwImageFormat *FindFormat(const RwChar *extension, bool needWriter)
{
    for (RwImageFormat *f = Module().imageFormats; f; f = f->nextFormat) {
        if (std::strcmp(extension, f->lCaseExtension) != 0 && std::strcmp(extension, f->uCaseExtension) != 0)
            continue;
        if (needWriter && f->imageWrite == nullptr) continue;
        return f;
    }
    return nullptr;
}

}  // namespace

// Keeps its own copy of the path, so the argument need not outlive the call. On failure the
// previous path stays in force.
const RwChar *RwImageSetPath(const RwChar *path)
{
    RwImageModuleData &m = Module();
    const size_t size = std::strlen(path) + 1;
    if ((size_t)m.imagePathSize < size) {
        RwChar *grown = (RwChar *)RwRealloc(m.imagePath, size);
        if (grown == nullptr) {
            RwErrorReport(E_RW_NOMEM, size);
            return nullptr;
        }
        m.imagePath = grown;
        m.imagePathSize = (RwInt32)size;
    }
    std::memcpy(m.imagePath, path, size);
    return path;
}

RwChar *RwImageGetPath(void) { return Module().imagePath; }

// Takes the extension without its dot: "BMP" is stored as ".bmp" and ".BMP". Registering it again
// updates the existing format, and characters past the eighteenth are dropped.
RwBool RwImageRegisterFormat(const RwChar *extension, RwImageCallBackRead imageRead,
                             RwImageCallBackWrite imageWrite)
{
    // The rest of the array is zero, which terminates the string at whatever length the loop
    // stops.
    RwChar lower[rwIMAGEFORMATEXTENSIONLENGTH] = {'.'};
    for (size_t i = 0; i < kMaxExtensionChars && extension[i]; ++i)
        lower[i + 1] = (RwChar)std::tolower((unsigned char)extension[i]);

    RwImageModuleData &m = Module();
    RwImageFormat *format = nullptr;
    for (RwImageFormat *f = m.imageFormats; f && !format; f = f->nextFormat)
        if (std::strcmp(f->lCaseExtension, lower) == 0) format = f;
    if (format == nullptr) {
        format = (RwImageFormat *)RwFreeListAllocEntry(m.imageFormatFreeList);
        if (format == nullptr) return FALSE;
        std::memcpy(format->lCaseExtension, lower, sizeof(lower));
        for (size_t i = 0; i < sizeof(lower); ++i)
            format->uCaseExtension[i] = (RwChar)std::toupper((unsigned char)lower[i]);
        format->imageRead = nullptr;
        format->imageWrite = nullptr;
        format->nextFormat = m.imageFormats;
        // New formats go to the front, so the latest registration is the first one tried.
        m.imageFormats = format;
    }
    // A null callback leaves the present one in place, so reader and writer can be registered in
    // separate calls.
    if (imageRead) format->imageRead = imageRead;
    if (imageWrite) format->imageWrite = imageWrite;
    return TRUE;
}

// Finds which registered extension completes a bare name to an existing file. Path entries are
// tried in order and, within one, the formats with lower case before upper. The result points into
// the format record and must not be freed.
const RwChar *RwImageFindFileFormat(const RwChar *name)
{
    const RwChar *found = nullptr;
    PathSearch(name, rwIMAGEFORMATEXTENSIONLENGTH, [&](RwChar *candidate) {
        const size_t base = std::strlen(candidate);
        for (RwImageFormat *f = Module().imageFormats; f; f = f->nextFormat) {
            for (const RwChar *ext : {f->lCaseExtension, f->uCaseExtension}) {
                // Written at the same offset each time, so one attempt replaces the previous
                // extension.
                std::strcpy(candidate + base, ext);
                if (FileExists(candidate)) {
                    found = ext;
                    return false;
                }
            }
        }
        candidate[base] = 0;
        return true;
    });
    return found;
}

// Picks the reader by the name's extension, then tries the files along the search path. Null if
// there is no extension, no reader or no file that loads.
RwImage *RwImageRead(const RwChar *imageName)
{
    const RwChar *extension = Extension(FilePart(imageName));
    if (extension == nullptr) return nullptr;
    RwImageFormat *format = FindFormat(extension, false);
    if (format == nullptr || format->imageRead == nullptr) return nullptr;
    RwImage *image = nullptr;
    PathSearch(imageName, 5, [&](RwChar *candidate) {
        // A file that exists but fails to load does not end the search; the next path entry still
        // gets its turn.
        if (FileExists(candidate)) image = format->imageRead(candidate);
        return image == nullptr;
    });
    return image;
}

// Writes to the name exactly as given; the search path applies to reading alone.
RwImage *RwImageWrite(RwImage *image, const RwChar *imageName)
{
    const RwChar *extension = Extension(imageName);
    if (extension == nullptr) return nullptr;
    RwImageFormat *format = FindFormat(extension, true);
    return format ? format->imageWrite(image, imageName) : nullptr;
}

RwImage *RwImageReadMasked(const RwChar *imageName, const RwChar *maskname)
{
    RwImage *image = RwImageRead(imageName);
    // Without a mask name the plain image is the result.
    if (image == nullptr || maskname == nullptr || maskname[0] == 0) return image;
    RwImage *mask = RwImageRead(maskname);
    // A mask that was asked for but cannot be read fails the whole call, so the image is released
    // too.
    if (mask == nullptr) {
        RwImageDestroy(image);
        return nullptr;
    }
    // Turns the mask's brightness into alpha, which the next step copies: a mask pixel of 0, 128,
    // 64 gives the image pixel alpha 128.
    RwImageMakeMask(mask);
    if (!RwImageApplyMask(image, mask)) {
        RwImageDestroy(mask);
        RwImageDestroy(image);
        return nullptr;
    }
    RwImageDestroy(mask);
    return image;
}
