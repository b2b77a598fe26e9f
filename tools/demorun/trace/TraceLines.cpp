/*
 * Turns the text that demorun and the game write back into values, and formats the lines whose
 * layout writer and reader must share. Readers of a whole trace mostly walk it through EachLine,
 * match a line by an expression or sscanf, and collect results in the order written. Each Format
 * function has a Parse twin, and the two must change together. Offsets count from the start of the
 * whole trace, so a line found by one function can be handed to LineAt or WrittenWithin. Nothing
 * but compiled expressions is kept between calls.
 */
#include "demorun/TraceLines.h"

#include <cstdio>
#include <cstdlib>
#include <regex>
#include <sstream>

namespace demotrace {

namespace {

// Calls `line` with each whole line and its offset.
template <class Line>
void EachLine(const std::string& text, Line line)
{
    // A last line without a newline still counts, and a newline at the very end adds no empty
    // line. "a\n\nb" gives "a" at 0, an empty line at 2 and "b" at 3.
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        line(text.substr(at, end - at), at);
        at = end + 1;
    }
}

// Calls `match` with the match and the offset of each line the expression
// finds in.
template <class Match>
void EachMatch(const std::string& text, const std::regex& expression, Match match)
{
    EachLine(text, [&](const std::string& line, size_t at) {
        // `m` points into `line`, which is gone after this call, so `match` has to copy what it
        // keeps.
        std::smatch m;
        if (std::regex_search(line, m, expression)) match(m, at);
    });
}

// Sets `*parsed` to what `make` makes of the match of `form` in `line`;
// false, leaving it, when there is none.
template <class T, class Make>
bool ParseMatch(const std::string& line, const std::regex& form, T* parsed, Make make)
{
    // This searches instead of matching the whole line, so a form that cares what stands before or
    // after it must carry its own ^ or $.
    std::smatch m;
    if (!std::regex_search(line, m, form)) return false;
    *parsed = make(m);
    return true;
}

// Searching backwards from 0 can find the prefix at offset 0 alone, so the rest of the text is not
// scanned.
bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// The time a timed line of demorun tells, in seconds; below 0 for any other line.
double TimeOf(const std::string& line)
{
    // Each of the three kinds of line has its own group for the time. For lines with two times it
    // is the later one, the pass that saw the change, and not the "since" time.
    static const std::regex timed(
        R"(^\[demorun\] (?:at (\d+) ms \(since \d+ ms\): .*|key \S+ down at (\d+) ms|module -?\d+ state -?\d+ at (\d+) ms \(since \d+ ms\))$)");
    std::smatch m;
    if (!std::regex_match(line, m, timed)) return -1;
    // The alternatives exclude each other, so one group at most is set. "module 1 state 4 at 9350
    // ms (since 9310 ms)" sets the third and gives 9.35.
    for (int i = 1; i <= 3; ++i)
        if (m[i].matched) return std::stod(m[i]) / 1000.0;
    return -1;
}

// The word after "key=" at the start or after a space.
bool Field(const std::string& text, const char* key, std::string* value)
{
    // The space before both text and key lets a key stand first in the text and keeps it from
    // matching the tail of a longer one: in "hx=0.5 x=1.0" the key "x" finds 1.0.
    const std::string padded = " " + text, mark = std::string(" ") + key + "=";
    const size_t at = padded.find(mark);
    if (at == std::string::npos) return false;
    // For the last word the search for a space gives npos, and npos - from is still at least what
    // is left, so substr takes the rest.
    const size_t from = at + mark.size();
    *value = padded.substr(from, padded.find(' ', from) - from);
    // "key=" with nothing after it counts as missing, which Number relies on.
    return !value->empty();
}

// Reads the word as a double and converts it to T, so one function serves the float and the
// integer fields. `*value` is left alone on failure.
template <class T>
bool Number(const std::string& text, const char* key, T* value)
{
    std::string word;
    if (!Field(text, key, &word)) return false;
    char* end = nullptr;
    const double v = std::strtod(word.c_str(), &end);
    // The word is not empty, so this test is enough: "fast" stops at its first letter, and "12x"
    // at the x.
    if (*end) return false;
    *value = T(v);
    return true;
}

// A number the expressions below match as at most nine digits, so that it
// fits.
unsigned Digits(const std::ssub_match& digits) { return unsigned(std::stoul(digits.str())); }

// "effects F, sounds S, script K kB, resident M kB"
std::string FormatHoldings(const Holdings& h)
{
    // The fixed words take 43 characters, two unsigned numbers up to 20 and two longs up to 40,
    // 103 in all, so nothing is cut off.
    char text[160];
    std::snprintf(text, sizeof text, "effects %u, sounds %u, script %ld kB, resident %ld kB", h.effects, h.sounds,
                  h.scriptKb, h.residentKb);
    return text;
}

bool ParseHoldings(const std::string& text, Holdings* holdings)
{
    // Nine digits at most: 999999999 fits an int, and a longer number fails the match here instead
    // of making stoul throw. Negative numbers are refused too.
    static const std::regex form(
        R"(^effects (\d{1,9}), sounds (\d{1,9}), script (\d{1,9}) kB, resident (\d{1,9}) kB$)");
    std::smatch m;
    if (!std::regex_match(text, m, form)) return false;
    *holdings = {Digits(m[1]), Digits(m[2]), long(Digits(m[3])), long(Digits(m[4]))};
    return true;
}

}  // namespace

// A text of n characters or fewer comes back whole; "abcdef" with 2 starts at 4 and gives "ef".
std::string Tail(const std::string& text, size_t n) { return text.substr(text.size() > n ? text.size() - n : 0); }

std::string LineAt(const std::string& text, size_t offset)
{
    // Takes in npos, so the result of a failed find can be passed straight in and gives an empty
    // line.
    if (offset >= text.size()) return {};
    // The offset may lie anywhere in the line's text. The search back finds the newline before it,
    // or none on the first line, which then starts at 0.
    const size_t start = text.rfind('\n', offset);
    const size_t from = start == std::string::npos ? 0 : start + 1;
    return text.substr(from, text.find('\n', offset) - from);
}

// Returns the first step that is not found at or after the place of the one before it, or an empty
// string when all stand in order.
std::string FirstMissing(const std::string& trace, const std::vector<std::string>& steps)
{
    size_t at = 0;
    for (const std::string& step : steps) {
        const size_t found = trace.find(step, at);
        if (found == std::string::npos) return step;
        // The next search starts at this match, not behind it, so one place in the trace can serve
        // two steps: "page menu_main" and then "page" are both met by a single line. Equal steps
        // in a row therefore do not count occurrences.
        at = found;
    }
    return {};
}

// Counts lines, not matches: a line that the pattern fits twice adds one. Lines come without their
// newline, so $ in a pattern means the line's end. A malformed pattern throws std::regex_error.
long Count(const std::string& trace, const std::string& pattern)
{
    const std::regex match(pattern);
    long n = 0;
    EachLine(trace, [&](const std::string& line, size_t) { n += std::regex_search(line, match); });
    return n;
}

std::vector<Scene> Timeline(const std::string& trace)
{
    std::vector<Scene> scenes;
    EachLine(trace, [&](const std::string& line, size_t) {
        unsigned long long at = 0, since = 0;
        int text = -1;
        // %n stores how far the scan came and is not part of the count, so 2 stands for the two
        // times. `text` stays at -1 when the scan stops before the end of the form. For "[demorun]
        // at 812 ms (since 790 ms): sound on" it is 36, where "sound on" starts.
        if (std::sscanf(line.c_str(), "[demorun] at %llu ms (since %llu ms): %n", &at, &since, &text) == 2 && text > 0)
            scenes.push_back({double(since) / 1000.0, double(at) / 1000.0, line.substr(size_t(text))});
    });
    return scenes;
}

// Finds the last time told before the offset and the first one told after it. What was written at
// the offset happened between them; an end with no timed line keeps the value Stretch starts with.
Stretch WrittenWithin(const std::string& trace, size_t offset)
{
    Stretch stretch;
    EachLine(trace, [&](const std::string& line, size_t at) {
        // Once `to` is set the remaining lines change nothing. A timed line that starts exactly at
        // the offset is passed over, so that it does not bound itself.
        if (stretch.to >= 0 || at == offset) return;
        const double time = TimeOf(line);
        if (time < 0) return;
        // `from` is overwritten by every earlier timed line, so the nearest one remains.
        if (at < offset)
            stretch.from = time;
        else
            stretch.to = time;
    });
    return stretch;
}

// `step` is written as in the trace, such as "steady:UP+500". It must hold no space, since TimeOf
// takes the step as one word and would give -1 for it.
std::vector<double> KeyDowns(const std::string& trace, const std::string& step)
{
    std::vector<double> downs;
    const std::string mark = "[demorun] key " + step + " down at ";
    EachLine(trace, [&](const std::string& line, size_t) {
        if (StartsWith(line, mark.c_str())) downs.push_back(TimeOf(line));
    });
    return downs;
}

int KeyPresses(const std::string& trace, const std::string& step)
{
    int n = 0;
    // The newline belongs to the mark, so a race key's line, which goes on with "over 30 race
    // frames", is not counted.
    const std::string line = "[demorun] key " + step + " pressed\n";
    for (size_t at = trace.find(line); at != std::string::npos; at = trace.find(line, at + 1)) ++n;
    return n;
}

// An empty popup is written as "-", because Field takes an empty word for a missing one.
// ParseRaceState hands that "-" back as the popup's name.
std::string FormatRaceState(const RaceState& s)
{
    char text[320];
    std::snprintf(text, sizeof text,
                  "t=%.3f frames=%.3f kmh=%.2f x=%.3f z=%.3f hx=%.4f hz=%.4f turn=%.3f module=%d mstate=%d bonuses=%d "
                  "camera=%d popup=%s",
                  double(s.t), double(s.frames), double(s.kmh), double(s.x), double(s.z), double(s.hx), double(s.hz),
                  double(s.turn), s.module, s.mstate, s.bonuses, s.camera, s.popup.empty() ? "-" : s.popup.c_str());
    return text;
}

bool ParseRaceState(const std::string& text, RaceState* state)
{
    // Filled apart from `*state`, which stays as it was unless every field is found. Fields are
    // looked up by name, so their order in the text does not matter.
    RaceState s;
    if (!Number(text, "t", &s.t) || !Number(text, "frames", &s.frames) || !Number(text, "kmh", &s.kmh) ||
        !Number(text, "x", &s.x) || !Number(text, "z", &s.z) || !Number(text, "hx", &s.hx) ||
        !Number(text, "hz", &s.hz) || !Number(text, "turn", &s.turn) || !Number(text, "module", &s.module) ||
        !Number(text, "mstate", &s.mstate) || !Number(text, "bonuses", &s.bonuses) ||
        !Number(text, "camera", &s.camera) || !Field(text, "popup", &s.popup))
        return false;
    *state = std::move(s);
    return true;
}

// Pairs each "before" line with the next "after" line and drops the steps that a "disturbed" line
// says are taken again. On an error it returns false with the steps read up to there still in
// `*steps`.
bool RaceSteps(const std::string& trace, std::vector<StepStates>* steps, std::string* error)
{
    steps->clear();
    size_t before = std::string::npos;  // the pending step's "before" line
    std::string beforeLine;
    bool ok = true;
    EachLine(trace, [&](const std::string& line, size_t at) {
        // EachLine cannot be stopped early, so after an error the remaining lines are passed over
        // and the first error stays.
        if (!ok) return;
        long again = 0;
        if (StartsWith(line, "[demorun] before ")) {
            before = at;
            beforeLine = line;
        } else if (StartsWith(line, "[demorun] after ")) {
            StepStates step;
            const size_t colon = line.find(": ");
            const size_t beforeColon = beforeLine.find(": ");
            // npos marks "no pending step", since 0 is a valid offset for a line. The tests run in
            // this order so that the substr calls see colons that were found.
            ok = before != std::string::npos && colon != std::string::npos && beforeColon != std::string::npos &&
                 ParseRaceState(beforeLine.substr(beforeColon + 2), &step.before) &&
                 ParseRaceState(line.substr(colon + 2), &step.after);
            if (!ok) {
                *error = before == std::string::npos ? "an after without a before: " + line
                                                     : "not a race state: " + beforeLine + " / " + line;
                return;
            }
            // "[demorun] after " is 16 characters long; in "[demorun] after UP: " the colon stands
            // at 18, which leaves the two characters "UP".
            step.key = line.substr(16, colon - 16);
            // From the start of the "before" line up to the "after" line, so whatever the game
            // traced during the step is in it.
            step.traces = trace.substr(before, at - before);
            steps->push_back(std::move(step));
            before = std::string::npos;
        } else if (std::sscanf(line.c_str(),
                               "[demorun] race step %*d (%*[^)]) disturbed: %*[^;]; again from race step %ld",
                               &again) == 1) {
            // Steps are numbered from 0, so `again` is also how many to keep. The test for a
            // negative number comes before the cast, which would turn -1 into a huge size.
            ok = again >= 0 && size_t(again) <= steps->size();
            if (!ok) {
                *error = "taken again from a step not taken: " + line;
                return;
            }
            steps->resize(size_t(again));
            // The pending "before" belongs to the spoiled take; left in place, it could be paired
            // with an "after" that has none of its own.
            before = std::string::npos;
        }
    });
    return ok;
}

std::string FormatRaceLoaded(const RaceLoaded& l)
{
    std::string names;
    // ParseRaceLoaded splits the names at spaces and ends the list at ")", so a pod's name must
    // hold neither to read back as it was.
    for (const std::string& pod : l.pods) names += (names.empty() ? "" : " ") + pod;
    return "[demorun] race " + std::to_string(l.race) + " loaded on " + l.track + ": pods " +
           std::to_string(l.podCount) + " (" + names + "), rank total " + std::to_string(l.rankTotal) +
           ", entities " + std::to_string(l.entities) + ", " + FormatHoldings(l.holdings);
}

bool ParseRaceLoaded(const std::string& line, RaceLoaded* loaded)
{
    // The track is taken up to the first ": pods " that lets the rest fit, and needs at least one
    // character, while the list of pods may be empty. Everything after the entities goes to
    // ParseHoldings, which must match it to its end.
    static const std::regex form(
        R"(^\[demorun\] race (\d{1,9}) loaded on (.+?): pods (\d{1,9}) \(([^)]*)\), rank total (\d{1,9}), )"
        R"(entities (\d{1,9}), (.*)$)");
    std::smatch m;
    RaceLoaded l;
    if (!std::regex_match(line, m, form) || !ParseHoldings(m[7], &l.holdings)) return false;
    l.race = int(Digits(m[1]));
    l.track = m[2];
    l.podCount = Digits(m[3]);
    std::istringstream names(m[4].str());
    // The names are not checked against podCount; a caller that needs the two to agree compares
    // them.
    for (std::string pod; names >> pod;) l.pods.push_back(pod);
    l.rankTotal = Digits(m[5]);
    l.entities = Digits(m[6]);
    *loaded = std::move(l);
    return true;
}

std::string FormatRaceOver(const RaceOver& o)
{
    return "[demorun] race " + std::to_string(o.race) + " over, page " + o.page + ": entities " +
           std::to_string(o.entities) + ", " + FormatHoldings(o.holdings);
}

bool ParseRaceOver(const std::string& line, RaceOver* over)
{
    // The tail is left open here, but ParseHoldings is bound to its end, so extra text after the
    // last "kB" still makes the line fail.
    static const std::regex form(R"(^\[demorun\] race (\d{1,9}) over, page (.+?): entities (\d{1,9}), (.*)$)");
    std::smatch m;
    RaceOver o;
    if (!std::regex_match(line, m, form) || !ParseHoldings(m[4], &o.holdings)) return false;
    o.race = int(Digits(m[1]));
    o.page = m[2];
    o.entities = Digits(m[3]);
    *over = std::move(o);
    return true;
}

std::vector<ModuleStart> ModuleStarts(const std::string& trace)
{
    std::vector<ModuleStart> starts;
    // Searched for within the line, because the game puts a level such as "[info] " in front. The
    // form is bound to the line's end, so the pod is all that follows "started by".
    static const std::regex start(R"(module: (\S+) \((\w+)\) started by (.+)$)");
    // `at` is the start of the line, which is what LineAt and WrittenWithin can take.
    EachMatch(trace, start, [&](const std::smatch& m, size_t at) { starts.push_back({m[1], m[2], m[3], at}); });
    return starts;
}

std::vector<Lap> Laps(const std::string& trace)
{
    std::vector<Lap> laps;
    static const std::regex lap(R"(lap: (\S+) lap (\d+) in (\d+) s$)");
    EachMatch(trace, lap, [&](const std::smatch& m, size_t) {
        laps.push_back({m[1], std::stoi(m[2]), std::stoi(m[3])});
    });
    return laps;
}

std::vector<RankRow> Ranking(const std::string& trace)
{
    std::vector<RankRow> rows;
    EachLine(trace, [&](const std::string& line, size_t) {
        // Made anew for each line, since the last one may have been moved from.
        RankRow row;
        if (ParseRankRow(line, &row)) rows.push_back(std::move(row));
    });
    return rows;
}

bool ParseRankRow(const std::string& line, RankRow* row)
{
    // The two spaces before "best lap" end the pod's name, so a name with a single space, such as
    // "PLAYER (vul)", stays whole. The header "ranking:" has no rank and does not match.
    static const std::regex form(R"(^\[error\]   ([1-8])\. (.+?)  best lap (\S+)  race (.+)$)");
    return ParseMatch(line, form, row, [](const std::smatch& m) {
        // The times are kept as written and in milliseconds; "not finished" stays readable and
        // gives -1.
        return RankRow{std::stoi(m[1]), m[2], m[3], m[4], TimeMs(m[3]), TimeMs(m[4])};
    });
}

int TimeMs(const std::string& text)
{
    unsigned h, m, s, ms;
    char end;
    // %c catches anything after the milliseconds: 4 means the text ended there and 5 that more
    // followed. "0:01:10.004" gives 70 s and 4 ms, 70004. The fraction is read as a whole number,
    // so it needs its three digits: ".5" would count as 5 ms.
    if (std::sscanf(text.c_str(), "%u:%u:%u.%u%c", &h, &m, &s, &ms, &end) != 4) return -1;
    return int(((h * 60 + m) * 60 + s) * 1000 + ms);
}

bool ParseArcadeStart(const std::string& line, ArcadeStart* start)
{
    static const std::regex form(R"(Arcade: (\S+) against (\d{1,9}) computer pilots on (\S+)$)");
    // The line names the pod, the number of pilots and the track, but ArcadeStart holds the number
    // last, hence groups 1, 3, 2.
    return ParseMatch(line, form, start,
                      [](const std::smatch& m) { return ArcadeStart{m[1], m[3], int(Digits(m[2]))}; });
}

bool ParseBestSaved(const std::string& line, BestSaved* saved)
{
    // Not bound to the line's end, because the game adds the file's name after the lap. Times
    // written in dashes still match and become -1.
    static const std::regex form(R"(best time saved: (\S+) race (\S+) lap (\S+))");
    return ParseMatch(line, form, saved,
                      [](const std::smatch& m) { return BestSaved{m[1], TimeMs(m[2]), TimeMs(m[3])}; });
}

bool LoadingFrames(const std::string& output, int* frames, int* light)
{
    const std::string report = "demorun: the race's start showed ";
    // The first report in the output is the one read. When the numbers do not follow it, the
    // function returns false, though `*frames` may already be set.
    const size_t at = output.find(report);
    return at != std::string::npos &&
           std::sscanf(output.c_str() + at + report.size(), "%d frames, %d of one light colour", frames, light) == 2;
}

// An output can hold several of these lines; each full match overwrites `*rate`, so the last one
// stands. Without any, `*rate` is left as it was.
bool RaceViewRate(const std::string& output, ViewRate* rate)
{
    bool found = false;
    EachLine(output, [&](const std::string& line, size_t) {
        ViewRate r;
        if (std::sscanf(line.c_str(), "demorun: race view %ux%u: %lf fps over %lld frames, %lf ms processor time",
                        &r.width, &r.height, &r.fps, &r.frames, &r.cpuMs) == 5) {
            *rate = r;
            found = true;
        }
    });
    return found;
}

}  // namespace demotrace
