/*
 * Builds the text the program shows for --help, once, and hands it out by reference. The
 * ProgramInfo is filled positionally with the program name, the two usage forms, a paragraph on
 * where data is looked up and where output goes, and the switch table. Each switch has one line,
 * with its description starting in a fixed column. Continuation lines are indented to that same
 * column, so a long description such as -cpulevel's lines up under its first line.
 */
#include "battle/session/options.h"

namespace vxm {

const ProgramInfo& battleProgramInfo()
{
    // A function-local static: the language initializes it once, on the first call, even if
    // several threads reach this line together. It lives until the program exits, so the returned
    // reference stays valid. Keep the (1..128) given for -farview in step with maxFarView in
    // options.h, which is also 128.
    static const ProgramInfo info{
        "VXM",
        "VXM -map NAME -army FILE [-army FILE ...] [SWITCH ...]\n"
        "       VXM -email FILE [SWITCH ...]",
        "Plays one Vexmoor battle, hot-seat or one turn of an e-mail game. Data is looked up in the\n"
        "game directory, then in basevxm in the working directory, then in the installed basevxm;\n"
        "LogFile.txt and screenshots are written to the working directory.",
        "  -map NAME           the map, from maps/ of the game directory or of basevxm\n"
        "  -army FILE          an army file, once per player in player order (one to eight)\n"
        "  -email FILE         an e-mail game: continues FILE if it exists, else starts it\n"
        "  -game DIR           a game directory whose files override those of basevxm\n"
        "  -window             play in a window rather than full screen\n"
        "  -width N            screen width; the height becomes three quarters of it\n"
        "  -height N           screen height\n"
        "  -bilinear           filter textures bilinearly\n"
        "  -bigview            draw more of the map around the camera\n"
        "  -cpu N              player N (0..7, in -army order) is played by the computer\n"
        "  -cpulevel N:LEVEL   how well the computer plays player N: easy (weighs a few moves\n"
        "                      and errs), normal (default; weighs every move against the\n"
        "                      enemy's fire), hard (plays its turn ahead through the rules)\n"
        "  -load FILE          resume a saved game as hot-seat play\n"
        "  -watch FILE         watch a saved or finished game again from its first turn\n"
        "  -net LINK           play a seat of a net game through its invitation link\n"
        "  -net -              the same, the link read as one line from standard input\n"
        "                      (other users of this computer can read a program's arguments)\n"
        "  -noscreen           hand the turn over without the screen between players\n"
        "  -training           the training battle: a small map and army against an easy computer\n"
        "  -nohints            no hint line of what to do next above the messages\n"
        "  -timedemo N         fly the camera for N frames and print the frame rates\n"
        "  -literaldraw        draw the simple, slower way, for comparison\n"
        "  -farview R          draw the terrain in detail out to R cells (1..128)\n"};
    return info;
}

} // namespace vxm
