// SIGINT and SIGTERM as a request to quit the player's event loop.
#pragma once

#include <QObject>
#include <csignal>

class QSocketNotifier;

namespace qlt {

// While this lives, SIGINT and SIGTERM end the application's event loop instead of going
// unnoticed, so that the program can stop and close its audio output before it ends. The
// handler only writes the signal's number to a pipe (the one thing a handler may safely do);
// the event loop reads it. A signal that was ignored when this was made (a job started in the
// background by a shell) stays ignored. Made after the QApplication and before the sound
// device opens: the sound library then sees a handler in place and leaves these signals alone.
class ExitSignals : public QObject {
 public:
  ExitSignals();
  ~ExitSignals() override;
  ExitSignals(const ExitSignals&) = delete;
  ExitSignals& operator=(const ExitSignals&) = delete;

  // The signal that ended the event loop, 0 when none arrived.
  int caught() const { return caught_; }

 private:
  void readPipe();

  static constexpr int kWatchedCount = 2;
  int pipe_[2] = {-1, -1};  // read end, write end
  QSocketNotifier* notifier_ = nullptr;
  struct sigaction previous_[kWatchedCount] = {};
  bool installed_[kWatchedCount] = {};
  int caught_ = 0;
};

// The program's end once the audio output is closed: dies of the signal that asked it to quit,
// so that the shell sees that signal (status 128 + its number), or returns `status` when no
// signal arrived.
int exitStatus(const ExitSignals& exitSignals, int status);

}  // namespace qlt
