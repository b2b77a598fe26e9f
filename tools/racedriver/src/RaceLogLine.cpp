/*
 * Turns race log lines into pose and lap records with sscanf. The leading fields must stand in a
 * fixed order, while a pose's later fields are looked up by key, so other fields may sit between
 * them. Each parser fills a local record and hands it over only at the end, so a failed parse
 * leaves the caller's value untouched.
 */
#include "racedriver/RaceLogLine.h"

#include <cstdio>

namespace racedriver {

namespace {

// The value after " key=", read by format; false when the key is missing.
template <typename T>
bool Field(const std::string& line, const char* key, const char* format, T* value)
{
    const size_t at = line.find(std::string(" ") + key + "=");
    // The 2 covers the space and the '=': " lap=2" found at 10 is read from 10 + 2 + 3 = 15, the
    // digit.
    return at != std::string::npos && std::sscanf(line.c_str() + at + 2 + std::char_traits<char>::length(key),
                                                  format, value) == 1;
}

}  // namespace

bool ParsePodPose(const std::string& line, PodPose* pose)
{
    PodPose p;
    unsigned long long t = 0;
    if (std::sscanf(line.c_str(), "POS t=%llu pod=%d owner=%d x=%f y=%f z=%f vx=%f vy=%f vz=%f", &t, &p.pod, &p.owner,
                    &p.x, &p.y, &p.z, &p.vx, &p.vy, &p.vz) != 9)
        return false;
    p.t = t;
    if (!Field(line, "dead", "%d", &p.dead) || !Field(line, "lap", "%d", &p.lap) ||
        !Field(line, "cp", "%lld", &p.checkpoint) || !Field(line, "rank", "%d", &p.rank) ||
        !Field(line, "hx", "%f", &p.hx) || !Field(line, "hz", "%f", &p.hz) || !Field(line, "kmh", "%f", &p.kmh))
        return false;
    // The name is optional and runs to the end of the line, spaces included.
    if (const size_t at = line.find(" name="); at != std::string::npos) p.name = line.substr(at + 6);
    *pose = std::move(p);
    return true;
}

bool ParsePodLap(const std::string& line, PodLap* lap)
{
    unsigned long long t = 0;
    PodLap l;
    if (std::sscanf(line.c_str(), "LAP t=%llu pod=%d owner=%d lap=%d", &t, &l.pod, &l.owner, &l.lap) != 4) return false;
    l.t = t;
    *lap = l;
    return true;
}

}  // namespace racedriver
