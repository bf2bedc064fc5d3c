#include "vxm/netplay/netPlay.h"

#include <allegro.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "battle/computer/computer.h"
#include "battle/core/pathField.h"
#include "battle/core/emailGame.h"
#include "battle/core/log.h"
#include "battle/core/logicTick.h"
#include "battle/core/outcome.h"
#include "battle/core/turnFlow.h"
#include "battle/presentation/windowOptions.h"
#include "battle/record/battleHistory.h"
#include "battle/record/turnRecorder.h"
#include "battle/record/turnStart.h"
#include "vxm/netplay/netScreen.h"
#include "battle/session/watch.h"
#include "battle/session/watchGame.h"
#include "vxm/netplay/remoteSeat.h"
#include "vxm/netplay/sealedView.h"
#include "battle/simulation/visibility.h"
#include "battle/state/battleState.h"
#include "battle/state/messageLine.h"
#include "battle/state/soundDoor.h"
#include "battle/view/view.h"
#include "net/battleHost.h"
#include "net/client.h"
#include "net/link.h"

namespace vxm::netplay {

namespace {

const char* const connecting = "Connecting...";
const char* const lostSentence = "Connection lost, reconnecting, Sir!";

// A message line lives 80 ticks; what stays true (the link is down, another
// player is moving) is said again before it fades.
constexpr int32_t repeatTicks = 70;
// A sentence that ends the program stays on the screen this long first.
constexpr int32_t farewellTicks = 60;
// A Welcome's backlog and a burst after a stall are played at once rather
// than at the clock's pace, so the watcher is live within moments.
constexpr int64_t liveBacklog = 4;
constexpr std::size_t longestChat = net::maxChatBytes;
// Ticks held for turns not begun here: a computer's turn comes in chunks of
// a few hundred; a server that sends more is resynchronised by a Welcome.
constexpr std::size_t mostEarlyTicks = 256;

struct NetGame {
    std::unique_ptr<net::Client> client;
    int seat = 0;
    session::Desk* desk = nullptr;

    int64_t turn = -1;       // the turn the battle here is in
    uint32_t seed = 0;
    bool turnDone = false;   // passed here; the next turn waits for its seed
    net::Blob startFile;     // the battle as this turn began, for a refused turn
    std::shared_ptr<RemoteSeat> remote = std::make_shared<RemoteSeat>();
    int64_t received = 0;    // ticks of another's turn that arrived
    std::deque<net::TurnStarted> nextTurns;
    std::deque<net::Ticks> earlyTicks; // of a turn that has not begun here yet
    std::vector<TickRun> unsent;

    bool lost = false;
    int32_t lastRepeat = 0;
    std::optional<int32_t> endAt; // the clock tick the program ends at
    bool closing = false;         // the battle is over: the session's closing screen

    bool watchingWhole = false;   // a finished game, watched again from its start
    bool watchingTurns = false;   // the turns since this seat's last (R)
    bool resyncing = false;       // the link was dropped to take the battle again
    bool chatOpen = false;
    std::string chatLine;

    // A sealed game: the server plays the turns and sends this army's views;
    // the window's battle is built from them and the rules never run here.
    std::unique_ptr<SealedView> sealed;
    bool sealedOver = false; // the server said the battle is over
    // Whose turn the server last said `turn` is: the view may show the next
    // player before the server has told of the next turn.
    int32_t mover = -1;
    bool altHeld = false;    // for the path shown while Alt is held
} game;

bool ownTurn() { return battle().currentPlayer == game.seat; }

std::string armyOf(int player)
{
    return player >= 0 && player <= battle().lastPlayer && player < playerCount ? battle().armyNames[player].str()
                                                                        : "seat " + std::to_string(player + 1);
}

void say(const std::string& sentence)
{
    postMessage(sentence);
    logWrite(sentence + "\n");
}

// Sound would tell where the other player's unseen shots fell.
class Muted {
public:
    Muted() : before_(connectedSoundDoor()) { connectSoundDoor(nullptr); }
    ~Muted() { connectSoundDoor(before_); }
    Muted(const Muted&) = delete;
    Muted& operator=(const Muted&) = delete;

private:
    SoundDoor before_;
};

void sayWhoseTurn()
{
    game.lastRepeat = timerTicks;
    if (battleOver())
        return;
    if (ownTurn())
        postMessage("Your turn, Sir!");
    else
        postMessage("The turn of " + armyOf(battle().currentPlayer) + ", Sir!");
}

// Every rule's state back to a fresh battle's, for one the server sends; the
// game directory stays this program's (-game), not the server's file's.
void resetForTheServersBattle()
{
    session::resetAll();
    battle().gameDir = windowOptions().gameDir;
}

// The closing screen came up on a battle that the server then put back (the
// turn that ended it was refused): the turns are this program's again, not
// the session's hot-seat play.
void leaveClosing()
{
    if (!game.closing)
        return;
    game.closing = false;
    setTurnPassedHook(nullptr);
}

// The battle as a turn begins: every program of the game, the server
// included, starts the turn from these same bytes and dice.
bool enterTurnFile(const net::Blob& file, uint32_t seed, std::string& error)
{
    leaveClosing();
    session::stopWatchingTurns();
    resetForTheServersBattle();
    resetOccupancy();
    if (!session::beginTurnFromFile(file, seed, error))
        return false;
    updateVisibility();
    // The person here sits at their own seat; every other seat, the
    // server's computer's included, is played from what arrives.
    for (int p = 0; p <= battle().lastPlayer && p < playerCount; ++p)
        session::sitDown(p, p == game.seat ? std::shared_ptr<session::Seat>(std::make_shared<session::PersonSeat>(
                                                 [] { return game.desk->readInput(); }))
                                           : game.remote);
    return true;
}

void arriveRemote(const std::vector<TickRun>& runs, int64_t first, int64_t count)
{
    if (first + count <= game.received || first > game.received)
        return; // already here, or a gap the next Welcome will fill
    const int64_t skip = game.received - first;
    game.remote->arrive(net::sliceRuns(runs, skip, count - skip));
    game.received = first + count;
}

bool decodeRuns(const net::Blob& blob, int64_t count, std::vector<TickRun>& runs)
{
    return count == 0 || decodeTicks(blob.data(), blob.size(), count, runs);
}

void beginTurnHere(int64_t turn, uint32_t seed)
{
    game.turn = turn;
    game.seed = seed;
    game.turnDone = false;
    game.received = 0;
    game.remote->clear();
    game.unsent.clear();
    // The server's computer plays in a moment: its ticks may have come in
    // the same breath as the turn's start, before it began here.
    std::deque<net::Ticks> early;
    early.swap(game.earlyTicks);
    for (const net::Ticks& t : early) {
        std::vector<TickRun> runs;
        if (t.turnNumber == turn && !ownTurn() && decodeRuns(t.ticks, t.count, runs))
            arriveRemote(runs, t.firstTick, t.count);
        else if (t.turnNumber > turn)
            game.earlyTicks.push_back(t);
    }
    game.startFile = encodeGameFile(collectExtraBlocks());
    windowView().viewPlayer = ownTurn() ? -1 : game.seat;
    logWrite("Turn " + std::to_string(turn) + ": " + armyOf(battle().currentPlayer) + "\n");
    sayWhoseTurn();
}

// A turn ends at its hand-over, or where the battle ends: the server checks
// the ticks that ended it as a turn too.
bool turnEnds(const TickOutcome& outcome) { return outcome.turnPassed || battleOver(); }

// The last tick of a turn passed it: the battle is left as the server
// leaves it for the next player, whose dice come with TurnStarted. A battle
// that ended is left as it stands, as the server keeps it.
void turnPassedHere()
{
    game.turnDone = true;
    if (battleOver())
        return;
    enterTurnStart();
    windowView().viewPlayer = ownTurn() ? -1 : game.seat;
}

// This seat's own ticks the server already holds (a turn left by Ctrl+Q or
// a crash): played again here, and handed to the client as already sent.
void playHeldOwnTicks(const std::vector<TickRun>& runs)
{
    if (runs.empty())
        return;
    logWrite("Playing again the " + std::to_string(net::countTicks(runs)) + " ticks of this turn the server holds\n");
    game.client->sendTicks(game.turn, runs);
    Muted muted;
    for (const TickRun& run : runs)
        for (int32_t i = 0; i < run.count; ++i)
            if (turnEnds(session::stepTick(run.tick))) {
                const int64_t turn = game.turn;
                turnPassedHere();
                game.client->endTurn(turn, net::battleDigest());
                return;
            }
}


// The turns since this seat last played, from the history in the game file
// (a player who comes back to their own turn did not watch them live).
std::vector<TurnRecord> turnsSinceLastOf(const net::Blob& file, Bytes& end)
{
    std::string error;
    {
        LogSilence quiet;
        if (!decodeBattle(file, "game file", error))
            return {};
    }
    const ExtraBlock* block = findExtraBlock(loadedExtraBlocks(), BattleHistoryBlock);
    BattleHistory history;
    if (!block || !decodeBattleHistory(block->data, history, error))
        return {};
    return turnsSinceLast(history, game.seat, end);
}

// Offered with R, as an e-mail game offers the turns it brought, when the
// history played here leads to the very battle the server sent.
void offerTurns(std::vector<TurnRecord> since, const Bytes& historyEnd)
{
    if (since.empty())
        return;
    if (historyEnd != turnStartBattle()) {
        logWrite("The game's history does not lead to this turn; its turns cannot be watched here\n");
        return;
    }
    logWrite("Turns to watch since your last: " + std::to_string(since.size()) + "\n");
    receiveTurns(std::move(since), game.seed);
    postMessage("Press R to watch the turns since your last, Sir!");
}

// A Welcome is the whole truth: the battle is entered from it again unless
// it is the turn already in play here, whose missing ticks it brings.
bool takeWelcome(const net::Welcome& w, std::string& error)
{
    std::vector<TickRun> runs;
    if (!decodeRuns(w.ticks, w.tickCount, runs)) {
        error = "the server sent ticks that cannot be read";
        return false;
    }
    // The turn in play here, unless the server holds fewer of another
    // player's ticks than were played here: their turn was refused and
    // begins again.
    const bool ours = w.player == game.seat;
    if (w.turnNumber == game.turn && !game.resyncing && (ours || w.tickCount >= game.received)) {
        if (!game.turnDone && !ours)
            arriveRemote(runs, 0, w.tickCount);
        return true; // our own: the client sends the server what it lacks
    }
    game.resyncing = false;
    const bool freshOwnTurn = ours && w.tickCount == 0;
    Bytes historyEnd;
    std::vector<TurnRecord> since = freshOwnTurn ? turnsSinceLastOf(w.file, historyEnd) : std::vector<TurnRecord>{};
    if (!enterTurnFile(w.file, w.seed, error))
        return false;
    game.nextTurns.clear();
    beginTurnHere(w.turnNumber, w.seed);
    offerTurns(std::move(since), historyEnd);
    resetCamera(windowView(), game.seat); // the view of the player here, not of the one moving
    if (ownTurn())
        playHeldOwnTicks(runs);
    else
        arriveRemote(runs, 0, w.tickCount);
    return true;
}

void endOwnTurn()
{
    if (!game.unsent.empty())
        game.client->sendTicks(game.turn, game.unsent);
    game.unsent.clear();
    const int64_t turn = game.turn;
    turnPassedHere();
    game.client->endTurn(turn, net::battleDigest());
    logWrite("Turn " + std::to_string(turn) + " played here and sent\n");
}

// The server moved on to a later turn while this turn stands unfinished
// here with nothing left to play: the battles differ (or the server's
// computer played this seat's turn when its time ran out). The next Welcome
// brings the server's battle.
void resyncIfBehind()
{
    if (game.turnDone || game.resyncing || game.nextTurns.empty() || game.remote->waiting() > 0)
        return;
    if (game.nextTurns.back().turnNumber <= game.turn)
        return;
    logWrite("The server's battle moved on to turn " + std::to_string(game.nextTurns.back().turnNumber) +
             "; taking it again\n");
    game.resyncing = true;
    game.nextTurns.clear();
    game.client->dropLink();
}

void startNextTurns()
{
    while (game.turnDone && !game.nextTurns.empty()) {
        const net::TurnStarted s = game.nextTurns.front();
        game.nextTurns.pop_front();
        if (s.turnNumber <= game.turn)
            continue;
        session::beginTurn(s.seed);
        if (s.player == game.seat)
            resetCamera(windowView(), game.seat); // the player's own turn begins over their start
        beginTurnHere(s.turnNumber, s.seed);
    }
}

// The server refused this seat's turn: the battle goes back to its start,
// to be played again with the same dice.
void turnRefused(const net::TurnRefused& r)
{
    say("The server refused the turn: " + r.reason);
    std::string error;
    const net::Blob start = game.startFile;
    if (!enterTurnFile(start, game.seed, error)) {
        say("The turn's start could not be entered again: " + error);
        game.client->dropLink(); // the next Welcome brings the battle
        return;
    }
    beginTurnHere(game.turn, game.seed);
    resetCamera(windowView(), battle().currentPlayer);
}

void chatArrived(const net::Chat& c)
{
    if (!net::validText(c.text) || c.text.size() > longestChat)
        return;
    say(armyOf(c.seat) + ": " + c.text);
}

void ended(const net::ClientEvent& e)
{
    say(e.sentence.empty() ? net::faultSentence(e.fault) : e.sentence);
    game.endAt = timerTicks + farewellTicks;
}

// ---- a sealed game: views in, own ticks out ----

bool watchFinishedGame(const net::Welcome& w);

void badView(const std::string& error)
{
    game.client->stop();
    ended(net::ClientEvent{net::ClientEvent::Kind::Ended, net::Pong{}, net::ClientFault::None,
                           "The server sent a view that cannot be shown: " + error});
}

void sealedTurnStarted(const net::TurnStarted& s)
{
    game.turn = s.turnNumber;
    game.mover = s.player;
    game.unsent.clear();
    game.sealedOver = s.finished;
    if (s.player == game.seat && !s.finished)
        resetCamera(windowView(), game.seat); // the player's own turn begins over their start
    logWrite("Turn " + std::to_string(s.turnNumber) + ": " + armyOf(s.player) + "\n");
}

void takeSealedEvent(const net::ClientEvent& e)
{
    if (const auto* w = std::get_if<net::Welcome>(&e.message)) {
        if (game.lost)
            logWrite("Connection back\n");
        game.lost = false;
        game.turn = w->turnNumber;
        game.mover = w->player;
        game.sealed->forget(); // the army's view comes whole next
        if (w->finished && !w->sealed && game.desk && watchFinishedGame(*w)) {
            game.sealed.reset();
            session::beginPlay(*game.desk, false); // the whole history is everyone's now
        }
    } else if (const auto* v = std::get_if<net::View>(&e.message)) {
        std::string error;
        if (!game.sealed->take(*v, error))
            badView(error);
    } else if (const auto* s = std::get_if<net::TurnStarted>(&e.message)) {
        sealedTurnStarted(*s);
    } else if (const auto* c = std::get_if<net::Chat>(&e.message)) {
        chatArrived(*c);
    } else if (const auto* x = std::get_if<net::Error>(&e.message)) {
        say(x->sentence);
    }
}

void takeEvent(const net::ClientEvent& e)
{
    if (e.kind == net::ClientEvent::Kind::Lost) {
        if (game.resyncing)
            return;
        if (!game.lost)
            say(lostSentence);
        game.lost = true;
        game.lastRepeat = timerTicks;
        return;
    }
    if (e.kind == net::ClientEvent::Kind::Ended) {
        ended(e);
        return;
    }
    if (game.sealed) {
        takeSealedEvent(e);
        return;
    }
    if (const auto* w = std::get_if<net::Welcome>(&e.message)) {
        if (game.lost)
            logWrite("Connection back\n");
        game.lost = false;
        std::string error;
        if (!takeWelcome(*w, error)) {
            say("The game from the server cannot be played: " + error);
            game.endAt = timerTicks + farewellTicks;
        }
    } else if (const auto* t = std::get_if<net::Ticks>(&e.message)) {
        std::vector<TickRun> runs;
        if (t->turnNumber == game.turn && !game.turnDone && !ownTurn() && decodeRuns(t->ticks, t->count, runs))
            arriveRemote(runs, t->firstTick, t->count);
        else if (t->turnNumber > game.turn && game.earlyTicks.size() < mostEarlyTicks)
            game.earlyTicks.push_back(*t);
    } else if (const auto* s = std::get_if<net::TurnStarted>(&e.message)) {
        game.nextTurns.push_back(*s);
    } else if (const auto* r = std::get_if<net::TurnRefused>(&e.message)) {
        if (r->turnNumber == game.turn && game.turnDone)
            turnRefused(*r);
    } else if (const auto* c = std::get_if<net::Chat>(&e.message)) {
        chatArrived(*c);
    } else if (const auto* x = std::get_if<net::Error>(&e.message)) {
        say(x->sentence);
    }
}

void takeEvents()
{
    // Bounded: a flood waits for the next frame.
    for (int i = 0; i < 4096 && game.client; ++i) {
        std::optional<net::ClientEvent> e = game.client->poll();
        if (!e)
            break;
        takeEvent(*e);
    }
}

// Another player's tick, played as it arrived; it steers nothing of the
// view here.
void playRemoteTick()
{
    const int player = battle().currentPlayer;
    TickOutcome outcome;
    {
        Muted muted;
        outcome = session::stepTick(); // the remote seat's next tick
    }
    if (turnEnds(outcome)) {
        turnPassedHere();
        logWrite("Turn " + std::to_string(game.turn) + " of " + armyOf(player) + " played here as it arrived\n");
    }
}

void playOwnTick(InputSnapshot input)
{
    if (game.chatOpen) // the keys are writing, not playing
        input.keyS = input.keyW = input.keyF9 = false, input.digits = {};
    TickOutcome outcome = session::stepTick(input);
    outcome.centrePointer = steerView(windowView(), input).centrePointer;
    game.desk->afterTick(outcome);
    net::appendRuns(game.unsent, {TickRun{1, input}});
    if (turnEnds(outcome))
        endOwnTurn();
}

// The person's view while no tick of theirs runs: only the camera moves.
void lookOnly()
{
    const InputSnapshot look = game.desk->readInput();
    game.desk->afterTick(steerCamera(windowView(), look));
}

void runDueTicks()
{
    const int32_t clock = timerTicks;
    for (;;) {
        if (battleOver())
            break; // the ticks that ended it still go to the others
        startNextTurns();
        const bool due = battle().logicTicks < clock;
        const bool catchUp = !game.turnDone && !ownTurn() && game.remote->waiting() > liveBacklog;
        if (!due && !catchUp)
            break;
        if (!due) {
            playRemoteTick();
            continue;
        }
        ++battle().logicTicks;
        if (!game.turnDone && ownTurn())
            playOwnTick(session::seatOf(game.seat)->nextInput());
        else if (!game.turnDone && game.remote->waiting() > 0)
            playRemoteTick();
        if (game.turnDone || !ownTurn())
            lookOnly();
    }
    if (!game.unsent.empty() && !game.turnDone) {
        game.client->sendTicks(game.turn, game.unsent);
        game.unsent.clear();
    }
    resyncIfBehind();
}

// The person's ticks go to the server, which plays them; here only the
// camera moves, and the path shown while Alt is held is worked out on what
// the player knows.
void runSealedTicks()
{
    const int32_t clock = timerTicks;
    while (battle().logicTicks < clock) {
        ++battle().logicTicks;
        advanceMessageClock();
        InputSnapshot input = game.desk->readInput();
        if (game.chatOpen) // the keys are writing, not playing
            input.keyS = input.keyW = input.keyF9 = false, input.digits = {};
        const bool mine = ownTurn() && game.mover == game.seat && !game.sealedOver && game.sealed->holdsView();
        if (mine && input.alt && !game.altHeld) {
            computePathField(input.cursorX, input.cursorY);
            battle().pathPreviewX = input.cursorX;
            battle().pathPreviewY = input.cursorY;
        }
        game.altHeld = input.alt;
        game.desk->afterTick(mine ? steerView(windowView(), input) : steerCamera(windowView(), input));
        if (mine)
            net::appendRuns(game.unsent, {TickRun{1, input}});
    }
    if (!game.unsent.empty()) {
        game.client->sendTicks(game.turn, game.unsent);
        game.unsent.clear();
    }
}

// T opens a line at the bottom; the keys then write into it until Enter
// sends it or Escape drops it. Only printable ASCII is taken.
void showChatLine()
{
    clearMessages();
    if (game.chatOpen)
        postMessage("Say: " + game.chatLine + "_");
}

void readChatKeys()
{
    for (int i = 0; i < 64 && keypressed(); ++i) {
        const int k = readkey();
        const int scancode = k >> 8;
        const int ascii = k & 0xff;
        if (!game.chatOpen) {
            if (scancode == KEY_T && !(key_shifts & KB_CTRL_FLAG)) {
                game.chatOpen = true;
                showChatLine();
            }
            continue;
        }
        if (scancode == KEY_ENTER || scancode == KEY_ENTER_PAD) {
            if (!game.chatLine.empty())
                game.client->chat(game.chatLine);
            game.chatOpen = false;
            game.chatLine.clear();
        } else if (scancode == KEY_ESC) {
            game.chatOpen = false;
            game.chatLine.clear();
        } else if (scancode == KEY_BACKSPACE) {
            if (!game.chatLine.empty())
                game.chatLine.pop_back();
        } else if (ascii >= 32 && ascii < 127 && game.chatLine.size() < longestChat) {
            game.chatLine.push_back(static_cast<char>(ascii));
        }
        showChatLine();
    }
}

void repeatWhatStaysTrue()
{
    if (timerTicks - game.lastRepeat < repeatTicks)
        return;
    game.lastRepeat = timerTicks;
    if (game.chatOpen)
        showChatLine();
    else if (game.lost)
        postMessage(lostSentence);
    else if (!battleOver() && !ownTurn())
        sayWhoseTurn();
}

// Waits for the battle from the server, with "Connecting..." on a black
// screen. Nothing when the client ends first (its sentence is shown a
// moment, then the program ends as for any refused input).
std::optional<net::Welcome> awaitWelcome()
{
    say(connecting);
    std::optional<int32_t> giveUpAt;
    const int32_t longestWait = timerTicks + 20 * 60; // a server that takes us in but never welcomes
    for (;;) {
        if (!giveUpAt && timerTicks >= longestWait) {
            say(net::faultSentence(net::ClientFault::Unreachable));
            giveUpAt = timerTicks + farewellTicks;
        }
        if ((key_shifts & KB_CTRL_FLAG) && key[KEY_Q])
            return std::nullopt;
        while (std::optional<net::ClientEvent> e = game.client->poll()) {
            if (e->kind == net::ClientEvent::Kind::Ended && !giveUpAt) {
                say(e->sentence.empty() ? net::faultSentence(e->fault) : e->sentence);
                giveUpAt = timerTicks + farewellTicks;
            } else if (e->kind == net::ClientEvent::Kind::Message && !giveUpAt) {
                if (const auto* w = std::get_if<net::Welcome>(&e->message))
                    return *w;
            }
        }
        if (giveUpAt && timerTicks >= *giveUpAt)
            return std::nullopt;
        advanceMessageClock();
        renderWaitingScreen();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// A game that is over has nothing more to play: it is watched again from
// its first turn, and the server is not needed for that. A game without a
// history (made before the server kept one) shows its end instead.
bool watchFinishedGame(const net::Welcome& w)
{
    std::string error;
    if (!session::watchGameStream(w.file, "game " + w.gameId, error)) {
        logWrite("This game is over and cannot be watched again: " + error + "\n");
        return false;
    }
    game.client.reset();
    game.watchingWhole = true;
    logWrite("Game " + w.gameId + " is over; watching it again from its first turn\n");
    return true;
}

// A sealed game holds no battle but the army's view: the window's battle is
// emptied and built from the first view, which follows the Welcome.
bool enterSealedGame(const net::Welcome& w)
{
    resetForTheServersBattle();
    game.turn = w.turnNumber;
    game.mover = w.player;
    game.sealed = std::make_unique<SealedView>(battle());
    const int32_t giveUpAt = timerTicks + 20 * 30;
    while (!game.sealed->holdsView()) {
        if (timerTicks >= giveUpAt || ((key_shifts & KB_CTRL_FLAG) && key[KEY_Q])) {
            say("The server sent no view of the battle.");
            return false;
        }
        while (std::optional<net::ClientEvent> e = game.client->poll()) {
            if (e->kind == net::ClientEvent::Kind::Ended) {
                say(e->sentence.empty() ? net::faultSentence(e->fault) : e->sentence);
                return false;
            }
            if (e->kind == net::ClientEvent::Kind::Message)
                takeSealedEvent(*e);
            if (game.endAt)
                return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    windowView().viewPlayer = -1; // the view is the army's sight already
    resetCamera(windowView(), game.seat);
    return true;
}

bool loadNetBattle(const session::Loading& loading)
{
    std::string error;
    const std::optional<net::InvitationLink> link = net::parseLink(windowOptions().netLink.str(), error);
    resetLogicTick();
    loading.effects();
    if (!link) {
        say("The invitation link cannot be used: " + error);
        return false;
    }
    game.seat = link->seat;
    game.client = std::make_unique<net::Client>(*link);
    game.client->start();
    const std::optional<net::Welcome> welcome = awaitWelcome();
    if (!welcome)
        return false;
    clearMessages();
    logWrite("Loading Models...");
    loading.models();
    logWrite("Complete\n");
    if (welcome->finished && watchFinishedGame(*welcome)) {
        loading.scene();
        return true;
    }
    if (welcome->sealed) {
        if (!enterSealedGame(*welcome))
            return false;
        loading.scene();
        logWrite("Joined sealed game " + welcome->gameId + " as " + armyOf(game.seat) + ", turn " +
                 std::to_string(welcome->turnNumber) + "\n");
        return true;
    }
    if (!takeWelcome(*welcome, error)) {
        say("The game from the server cannot be played: " + error);
        return false;
    }
    loading.scene();
    logWrite("Joined game " + welcome->gameId + " as " + armyOf(game.seat) + ", turn " +
             std::to_string(welcome->turnNumber) + "\n");
    return true;
}

} // namespace

bool netGame() { return !windowOptions().netLink.empty(); }

bool typingChat() { return game.chatOpen; }

bool loadBattle(const Options& options, session::Opening opening, const session::Loading& loading)
{
    // A net game's turns live on the server: it saves no e-mail file.
    if (!netGame())
        return session::loadBattle(options, opening, loading);
    return loadNetBattle(loading);
}

void beginPlay(session::Desk& desk, bool handoverScreen)
{
    if (!netGame() || game.watchingWhole) {
        session::beginPlay(desk, handoverScreen);
        return;
    }
    game.desk = &desk;
    battle().logicTicks = timerTicks;
    clear_keybuf();
}

void playDue()
{
    if (!netGame() || game.watchingWhole) {
        session::playDue();
        return;
    }
    takeEvents();
    readChatKeys();
    if (game.endAt) {
        if (timerTicks >= *game.endAt)
            battle().outlets->quitRequested = true;
        battle().logicTicks = timerTicks;
        return;
    }
    if (game.closing) {
        session::playDue();
        return;
    }
    if (game.sealed) {
        runSealedTicks();
        if (timerTicks - game.lastRepeat >= repeatTicks) {
            game.lastRepeat = timerTicks;
            if (game.lost)
                postMessage(lostSentence);
            else if (!game.sealedOver && !ownTurn() && !game.chatOpen)
                postMessage("The turn of " + armyOf(battle().currentPlayer) + ", Sir!");
        }
        return;
    }
    const bool watching = session::watchTurnsDue(*game.desk, ownTurn() && !game.turnDone && !game.chatOpen);
    if (watching != game.watchingTurns)
        logWrite(watching ? "Watching the turns since your last\n" : "Back to the turn\n");
    game.watchingTurns = watching;
    if (watching) {
        battle().logicTicks = timerTicks;
        return;
    }
    runDueTicks();
    repeatWhatStaysTrue();
    if (battleOver()) {
        // The session's own end: the closing screen, then looking around.
        game.closing = true;
        session::beginPlay(*game.desk, false);
    }
}

} // namespace vxm::netplay
