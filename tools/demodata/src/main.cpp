// demodata: builds the demo data set into a folder the game runs in.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "demodata/DemoData.h"
#include "demodata/SecondTrack.h"

namespace {

// Turns the command line into a demo::Options and one output folder, then hands both to
// demo::WriteDemoData, which does the building and writing. Arguments are read from left to right,
// and an option that takes a value moves the index past it. A bad value ends the run inside that
// loop, before anything is written. The exit status is 0 for success or help, 1 for a failed write
// and 2 for a command line that was refused.
const char kUsage[] =
    "usage: demodata [--autoplay [--track DEMO1|DEMO2] | --autoplay-net host|join N [--player NAME]\n"
    "                [--password TEXT] | --net-menu] [--laps N] [--grace SECONDS] OUT_DIR\n"
    "\n"
    "Builds the kolvanta3 demo data set into OUT_DIR (created as needed), from\n"
    "code alone, the same bytes on every run:\n"
    "  BIGFILES/DATA.BFZ     the tracks DEMO1 (a plain loop) and DEMO2 (a force\n"
    "                        field, a jump and a tube): worlds, collision parts,\n"
    "                        segments, sky, paths, objects and scripts; their\n"
    "                        textures and settings; the pods vul, kra and zil\n"
    "                        (models, textures, collision and physics files),\n"
    "                        the sounds and musics, Game.ini and Setup.ini\n"
    "  BIGFILES/LOC.BFZ      the text table and the font AB16\n"
    "  VIDEOS/sequence01.wmv the start-up video\n"
    "  config.ini            the windowed 640 x 480 mode; written only when the\n"
    "                        folder has none, so a choice made in KVConfigurer stays\n"
    "\n"
    "  --autoplay  an unattended race: no menus (StartInterface 0), computer\n"
    "              pilots in every seat (PlayerIA 1) and no video (NoVideo 1)\n"
    "  --autoplay-net host|join N\n"
    "              an unattended network race: as --autoplay, but the host\n"
    "              creates a local-network game and starts it once N stations\n"
    "              are ready, a joiner finds and joins it; each station prints\n"
    "              the results (NETRACE result ...) and quits\n"
    "  --track T   the track of a race without a choice (the unattended\n"
    "              race's): DEMO1 (the default) or DEMO2\n"
    "  --laps N    the laps of DEMO1, or of the --track, 1 to 9, in place of its\n"
    "              own 3, in the unattended race and in one a player picks, and\n"
    "              of a network race's DEMO1\n"
    "  --grace SECONDS  how long, 1 to 600, the race waits for the others once\n"
    "              the first pod has finished, in place of 60\n"
    "  --player NAME  the station's player name in that race\n"
    "  --password TEXT  the game's password: the host's, or the one a joiner gives\n"
    "  --net-menu  a station of that race that goes through the menus instead:\n"
    "              its player (or keys pressed from outside) finds, creates or\n"
    "              joins the game on the network page; computer pilot, no video,\n"
    "              and the results printed before it quits, as above\n"
    "  --help      this text\n";

}  // namespace

int main(int argc, char** argv)
{
    demo::Options options;
    std::string folder;
    for (int i = 1; i < argc; ++i) {
        // Help answers as soon as it is reached, so what stands before it has already been judged:
        // "--laps 12 --help" ends with 2, "--help --laps 12" with 0. Taken as the value of another
        // option, as in "--player --help", it is not seen here.
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--autoplay") == 0) {
            options.autoplay = true;
        } else if (std::strcmp(argv[i], "--autoplay-net") == 0 && i + 2 < argc) {
            // The test i + 2 < argc guarantees both operands. With "--autoplay-net host" alone,
            // argc is 3 and i + 2 is 3, so this branch is passed over and the option ends up in
            // the unexpected-argument branch.
            const std::string role = argv[++i];
            // atoi gives 0 for text that does not start with a number, and the lower bound of 2
            // then refuses it.
            options.netStations = std::atoi(argv[++i]);
            // A role other than the two words becomes None, which lets the check below refuse a
            // wrong role and a wrong count with one message.
            options.netRole = role == "host" ? demo::NetRole::Host : role == "join" ? demo::NetRole::Join
                                                                                   : demo::NetRole::None;
            if (options.netRole == demo::NetRole::None || options.netStations < 2 || options.netStations > 8) {
                std::fprintf(stderr, "demodata: --autoplay-net takes host or join and 2 to 8 stations\n%s", kUsage);
                return 2;
            }
        } else if (std::strcmp(argv[i], "--track") == 0 && i + 1 < argc) {
            options.track = argv[++i];
            if (options.track != demo::kTrackName && options.track != demo::kSecondTrackName) {
                std::fprintf(stderr, "demodata: --track takes %s or %s\n%s", demo::kTrackName,
                             demo::kSecondTrackName, kUsage);
                return 2;
            }
        } else if (std::strcmp(argv[i], "--laps") == 0 && i + 1 < argc) {
            // Text without a leading number reads as 0 and falls under the lower bound; "3x" reads
            // as 3 and passes.
            options.laps = std::atoi(argv[++i]);
            if (options.laps < 1 || options.laps > 9) {
                std::fprintf(stderr, "demodata: --laps takes 1 to 9\n%s", kUsage);
                return 2;
            }
        } else if (std::strcmp(argv[i], "--grace") == 0 && i + 1 < argc) {
            options.graceSeconds = std::atoi(argv[++i]);
            if (options.graceSeconds < 1 || options.graceSeconds > 600) {
                std::fprintf(stderr, "demodata: --grace takes 1 to 600\n%s", kUsage);
                return 2;
            }
        } else if (std::strcmp(argv[i], "--net-menu") == 0) {
            // This writes the same field as --autoplay-net, so when both are given the later one
            // decides the role. A station count set earlier stays in the options.
            options.netRole = demo::NetRole::Menu;
        } else if (std::strcmp(argv[i], "--player") == 0 && i + 1 < argc) {
            // The next argument is taken as it stands, even if it starts with a dash; the same
            // goes for the password.
            options.netPlayer = argv[++i];
        } else if (std::strcmp(argv[i], "--password") == 0 && i + 1 < argc) {
            options.netPassword = argv[++i];
        } else if (argv[i][0] == '-' || !folder.empty()) {
            // Three cases end here: an unknown option, a known option whose value is missing at
            // the end of the line, and a second folder. A folder whose name starts with a dash has
            // to be given as "./-name".
            std::fprintf(stderr, "demodata: unexpected argument '%s'\n%s", argv[i], kUsage);
            return 2;
        } else {
            folder = argv[i];
        }
    }
    // An empty string given as the folder also lands here, since it leaves the variable empty.
    if (folder.empty()) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    std::string error;
    // The message comes from WriteDemoData through error. Status 1 keeps a failure to write apart
    // from a wrong command line, and the build test relies on that difference.
    if (!demo::WriteDemoData(folder, options, &error)) {
        std::fprintf(stderr, "demodata: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
