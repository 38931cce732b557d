#include "ui/exit_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <cerrno>
#include <cstdio>

namespace qlt {

namespace {

constexpr int kWatched[] = {SIGINT, SIGTERM};

// The pipe's write end, for the handler: a handler has no other way to reach its object.
volatile std::sig_atomic_t signalPipe = -1;

void onSignal(int number) {
  const int savedErrno = errno;
  const unsigned char byte = static_cast<unsigned char>(number);
  // A full pipe already holds a request to quit: losing this one changes nothing.
  [[maybe_unused]] const ssize_t written = ::write(signalPipe, &byte, 1);
  errno = savedErrno;
}

}  // namespace

ExitSignals::ExitSignals() {
  static_assert(std::size(kWatched) == kWatchedCount);
  if (::pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0) {
    std::perror("qlt-player: signal pipe");
    pipe_[0] = pipe_[1] = -1;
    return;
  }
  signalPipe = pipe_[1];
  notifier_ = new QSocketNotifier(pipe_[0], QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &ExitSignals::readPipe);
  for (int i = 0; i < kWatchedCount; ++i) {
    if (::sigaction(kWatched[i], nullptr, &previous_[i]) != 0) continue;
    if (previous_[i].sa_handler == SIG_IGN) continue;
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    installed_[i] = ::sigaction(kWatched[i], &action, nullptr) == 0;
  }
}

ExitSignals::~ExitSignals() {
  for (int i = 0; i < kWatchedCount; ++i) {
    if (installed_[i]) ::sigaction(kWatched[i], &previous_[i], nullptr);
  }
  signalPipe = -1;
  delete notifier_;
  for (const int fd : pipe_) {
    if (fd >= 0) ::close(fd);
  }
}

void ExitSignals::readPipe() {
  unsigned char byte = 0;
  while (::read(pipe_[0], &byte, 1) == 1) {
    if (caught_ == 0) caught_ = byte;
  }
  if (caught_ != 0) QCoreApplication::quit();
}

int exitStatus(const ExitSignals& exitSignals, int status) {
  const int number = exitSignals.caught();
  if (number == 0) return status;
  std::fflush(nullptr);
  std::signal(number, SIG_DFL);
  std::raise(number);
  // Only reached if the signal could not end the program.
  constexpr int kSignalStatusBase = 128;
  return kSignalStatusBase + number;
}

}  // namespace qlt
