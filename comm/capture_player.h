// A recording as a source of the stream: it delivers a capture's records as reads, each at
// its recorded time after the one before (0.01x to 1000x, or as fast as possible), and jumps
// anywhere in it at once. Reads carry the record's time as both their wall-clock and their
// arrival time, so everything measured downstream (the stale look, the rates, the plots, the
// history) runs on the recording's clock, not the playing machine's.
//
// A jump (a seek, a step, a pause, the loop back to the start) starts a link of the player's
// own from the capture index's nearest checkpoint before the place, replays the records up to
// it and hands the result to the receiver as a jump (ReadReceiver::OnJump), in one call: the
// link's state there (counters, lamps, read-outs showing the packet at that moment whatever
// the display rate) and the packets of the quarter of an hour before it for the history.
// Nothing else replays, so a jump costs at most one checkpoint's worth of records and that
// stretch of history.
//
// Pacing: like the serial reader, one pass every 25 ms at most, delivering whatever came due
// meanwhile, so 16x costs 40 wakes a second and not 640; a slow record stream wakes at each
// record's time. Looping, a pass through the capture starts one mean gap after the last record
// and no sooner than a reader's pass after the one before began, however short the capture.
// Times are held within their range (comm/playback_clock.h): any time stamps play.
//
// Threads: Start, Stop and the controls on the owner's thread; the controls return at once
// and the player's thread carries them out. Reads and jumps reach the receiver on the
// player's thread through one ReceiverGate, so after Stop nothing reaches it; the player
// never waits for the owner. status() from any thread. The index is shared and read-only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "comm/capture_index.h"
#include "comm/read_source.h"
#include "link/dash_link.h"
#include "link/packet_history.h"

class CapturePlayer : public ReadSource {
  public:
    // SetSpeed's "as fast as possible".
    static constexpr double kFastest = 0;
    static constexpr double kMinSpeed = 0.01;
    static constexpr double kMaxSpeed = 1000;
    static constexpr int64_t kPassNs = 25'000'000;
    // The stretch of history a jump brings along: what a plot can show of the time before.
    static constexpr int64_t kHistoryLeadNs = int64_t{15} * 60 * 1'000'000'000;
    static constexpr uint64_t kHistoryLeadBytes = 8u << 20;
    static constexpr int kStopWaitMs = 500;

    struct Status {
        int64_t positionNs = 0;
        // How far the reads have come: every record before it has been delivered. The
        // position, or just before the next record while that is due and not yet delivered.
        int64_t clockNs = 0;
        bool playing = false;
        double speed = 1;
        bool loop = false;
        bool atEnd = false;    // played to the last record and stopped there
        uint64_t jumps = 0;    // jumps landed so far (the first, at the start, is one)
        bool pending = false;  // a control is still being carried out
        std::string failure;   // why playing stopped by itself; empty when it did not
    };

    CapturePlayer(std::string path, std::shared_ptr<const CaptureIndex> index);
    ~CapturePlayer() override;  // stops
    CapturePlayer(const CapturePlayer&) = delete;
    CapturePlayer& operator=(const CapturePlayer&) = delete;

    // Before Start: called on the player's thread whenever it changed by itself (a jump
    // landed, the end was reached, reading failed), so the owner can look at status().
    void SetNotify(std::function<void()> notify);

    // Opens the capture again for the player's thread and lands at its first record, paused.
    bool Start(ReadReceiver& receiver, SourceEnd& error) override;
    void Stop() override;

    // Owner's thread.
    void Play();
    // Stops where it is; the read-outs then show the packet of that moment.
    void Pause();
    // Jumps to `timeNs` (held to the capture's first .. last record) and goes on as before.
    void SeekTo(int64_t timeNs);
    // kFastest, or kMinSpeed..kMaxSpeed.
    void SetSpeed(double speed);
    void SetLoop(bool loop);
    // Pause, then the next (previous) record that brought a packet the link accepted.
    void StepForward();
    void StepBack();

    Status status() const;
    const CaptureIndex& index() const { return *m_index; }
    const std::string& path() const;
    // The steady (monotonic) time at which playing on as now reaches `timeNs` of the
    // recording; kNeverNs while paused, as fast as possible (the reads themselves come then)
    // or when it lies beyond the range; now for a moment reached already.
    int64_t SteadyTimeOf(int64_t timeNs) const;

  private:
    struct Shared;
    static void Run(std::shared_ptr<Shared> shared);

    std::shared_ptr<const CaptureIndex> m_index;
    std::shared_ptr<Shared> m_shared;
    std::thread m_thread;
};
