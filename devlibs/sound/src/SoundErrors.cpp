// Error texts and the debug log.
#include "sound/SoundManager.h"

#include "platwin/WinDebug.h"

#include <cstdarg>
#include <cstdio>

namespace {

// Turns error codes into readable text and writes the debug log. GetErrorString looks a code up in
// the table and formats its text with a numbered prefix and a detail value; GetLastErrorString
// does so for the error the manager holds. Log is separate from the errors and sends a line to the
// debugger only while debugging is switched on.
struct ErrorText {
    int32_t code;
    const char* text;  // "%s" is the prefix, "%x" the detail
};

// Each text is used as a printf format with the prefix first and the detail second, so "%s" has to
// come before "%x" and no other conversion may appear. A text without "%x" is fine, since printf
// ignores surplus arguments.
const ErrorText kErrorTexts[] = {
    {SOUND_ERR_ALREADY_OPENED, "%sSound Manager already Opened. Can't open twice."},
    {SOUND_ERR_NOT_OPENED_CLOSE, "%sSound Manager is not Opened. Can't close."},
    {SOUND_ERR_CREATE_DEVICE, "%scannot create direct sound object (%x)."},
    {SOUND_ERR_COOPERATIVE_LEVEL, "%scannot set priority level for application and device (%x)."},
    {SOUND_ERR_PRIMARY_FORMAT, "%scannot set format for primary buffer (%x)."},
    {SOUND_ERR_NOT_OPENED, "%sSound manager not opened"},
    {SOUND_ERR_NO_PRIMARY, "%sPrimary buffer not allocated"},
    {SOUND_ERR_ENUMERATE, "%sEnumarate device failed (%x)."},
    {SOUND_ERR_OPEN_FILE, "%scant open given sound file."},
    {SOUND_ERR_READ_FILE, "%serror while reading sound file (%x)."},
    {SOUND_ERR_MEMORY, "%scannot allocate memory for sound (%x)."},
    {SOUND_ERR_FATAL, "%sReally fatal error (%x)."},
    {SOUND_ERR_LOCK, "%serror locking secondary buffer (%x)."},
    {SOUND_ERR_UNLOCK, "%serror unlocking secondary buffer (%x)."},
    {SOUND_ERR_STATUS, "%sget status failed (%x)."},
    {SOUND_ERR_BUFFER_LOST, "%sbuffer lost (%x)."},
    {SOUND_ERR_CREATE_BUFFER, "%scan't allocate buffer (%x)."},
    {SOUND_ERR_PLAY, "%scan't play sound (%x)."},
    {SOUND_ERR_DIALOG, "%sDialog box failed"},
    {SOUND_ERR_STOP, "%sstop sound failed (%x)."},
    {SOUND_ERR_VOLUME, "%sset volume failed (%x)."},
    {SOUND_ERR_PAN, "%sset pan failed (%x)."},
    {SOUND_ERR_FREQUENCY, "%sset frequency failed (%x)."},
    {SOUND_ERR_SET_POSITION, "%sset position failed (%x)."},
    {SOUND_ERR_GET_POSITION, "%sset position failed (%x)."},
    {SOUND_ERR_DEVICE_CAPS, "%sdirectsound object getcaps failed (%x)."},
    {SOUND_ERR_SPEAKER_CONFIG, "%sgetspeaker config failed (%x)."},
    {SOUND_ERR_3D_INTERFACE, "%sget 3d buffer interface failed (%x)."},
    {SOUND_ERR_PROPERTY_INTERFACE, "%sget property set interface failed (%x)."},
    {SOUND_ERR_PROPERTY_SET, "%sget property set interface failed (%x)."},
    {SOUND_ERR_NOT_3D, "%sSound manager was not opened in 3D mode"},
    {SOUND_ERR_NOTIFY_INTERFACE, "%sget sound notify interface failed (%x)."},
    {SOUND_ERR_NOTIFY, "%sset notify positions failed (%x)."},
    {SOUND_ERR_NO_DIRECTSOUND, "%sDirectSound Not initialized."},
    {SOUND_ERR_USER_INFO, "%sLoadSoundUser user info failed."},
    {SOUND_ERR_USER_READ, "%sLoadSoundUser user read failed."},
    {SOUND_ERR_NO_LISTENER, "%sNo listener exist."},
    {SOUND_ERR_COORDINATES, "%sBad system coordinates (%x)."},
    {SOUND_ERR_DSOUND_VERSION, "%sUnsupported DirectSound Version (%x)."},
    {SOUND_ERR_VERSION_QUERY, "%sWindow error (%x)."},
    {SOUND_ERR_NO_DSOUND, "%sNo DirectSound Installed (%x)."},
    {SOUND_ERR_VERSION_DETAIL, "%sBad DirectSoundVersion detail (%x)."},
    {SOUND_ERR_PERCENT, "%scannot use percent notification (%x)."},
    {SOUND_ERR_LOCK_OBJECT, "%scannot create critical section object (%x)."},
    {SOUND_ERR_CONTINUE, "%scannot continue the sound (%x)."},
    {SOUND_ERR_PAUSE, "%scannot pause the sound (%x)."},
    {SOUND_ERR_BUFFER_FORMAT, "%scannot get sound buffer format (%x)."},
    {SOUND_ERR_BUFFER_CAPS, "%scannot get sound buffer caps (%x)."},
    {SOUND_ERR_INSTANCE_GONE, "%sGiven instance is now unavailable (%x)."},
};

}  // namespace

const char* SoundManager::GetErrorString(int32_t code, uint32_t detail)
{
    // One buffer serves every manager and thread: the next call overwrites the text, so a caller
    // that wants to keep it must copy it first.
    static char text[256];
    char prefix[64];
    // The code is padded to four places and followed by a tab, so 7 gives "SoundManager Error
    // 7". Even the longest 32-bit number fits the 64 bytes.
    std::snprintf(prefix, sizeof prefix, "SoundManager Error %4d\t", code);
    // Used when the table has no such code. It takes the prefix too, so the unknown number still
    // shows.
    const char* format = "%sUndefined error.";
    // The search does not stop at a match; if a code were listed twice, the later text would be
    // used.
    for (const ErrorText& e : kErrorTexts)
        if (e.code == code) format = e.text;
    // A text too long for the buffer is cut at 255 characters and still ends in a null.
    std::snprintf(text, sizeof text, format, prefix, detail);
    return text;
}

// Reading the text leaves the error set. The next operation that starts with ClearError wipes it,
// so ask before calling anything else.
const char* SoundManager::GetLastErrorString() const { return GetErrorString(m_lastError, m_lastDetail); }

void SoundManager::Log(const char* format, ...) const
{
    // Leaves before any formatting, so a call costs little while debugging is off. The arguments
    // themselves are still evaluated by the caller.
    if (!m_debug) return;
    char line[4096];  // a longer message is cut at the line's end
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    OutputDebugStringA(line);
    // Sent on its own so that a message that filled the buffer still ends its line.
    OutputDebugStringA("\n");
}
