// Opening modules from outside the dialog (the command line, a drop), what a failed open shows,
// and where the open dialog starts.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QMimeData>
#include <QTest>
#include <QUrl>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>

#include "tests/support/module_builder.h"
#include "ui/controls.h"
#include "ui/player_window.h"

namespace qlt {
namespace {

// A fresh temporary folder.
std::string makeFolder(const char* name) {
  std::string pattern = ::testing::TempDir() + "/" + name + "-XXXXXX";
  EXPECT_NE(mkdtemp(pattern.data()), nullptr);
  return pattern;
}

void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A module of 20 seconds with a step on channel 0 every quarter second.
std::string writeModule(const std::string& path) {
  test::ModuleBuilder b;
  for (int i = 0; i < 80; ++i) b.note(0, 48 * i, 60, i % 2 ? 0 : 100);
  b.lastTick = 48 * 79;
  const auto bytes = b.build();
  writeFile(path, std::string(bytes.begin(), bytes.end()));
  return path;
}

// What the code run by `action` writes to stderr.
template <typename Action>
std::string capturedStderr(Action action) {
  std::fflush(stderr);
  char name[] = "/tmp/qlt-stderr-XXXXXX";
  const int capture = mkstemp(name);
  const int saved = dup(2);
  dup2(capture, 2);
  action();
  std::fflush(stderr);
  dup2(saved, 2);
  ::close(saved);
  std::string text;
  std::ifstream in(name);
  std::getline(in, text, '\0');
  ::close(capture);
  unlink(name);
  return text;
}

struct Opening : ::testing::Test {
  std::unique_ptr<SoundDevice> device = std::make_unique<SoundDevice>();
  std::unique_ptr<ModulePlayer> player = std::make_unique<ModulePlayer>();
  QStringList startFolders;  // what the fake dialog was told, call by call
  QString chosen;            // what it answers
  std::unique_ptr<PlayerWindow> window;
  std::string folder = makeFolder("qlt-open");

  void SetUp() override {
    player->outputDevice = device.get();
    window = std::make_unique<PlayerWindow>(*player, [this](QWidget*, const QString& start) {
      startFolders.append(start);
      return chosen;
    });
    window->show();
  }
  void TearDown() override {
    window.reset();
    stop(*player, 0);
    qlt::close(*player);
  }

  QWidget* control(ControlId id) { return window->control(id); }
  bool shown(ControlId id) { return control(id)->isVisible(); }
  QString title() { return static_cast<QLabel*>(control(ControlId::TitleLabel))->text(); }
  bool active() { return static_cast<MarqueeLine*>(control(ControlId::ActivityLine))->running(); }
  QString file(const char* name) { return QString::fromStdString(folder + "/" + name); }

  // Drags `urls` over the panel and drops them; whether the panel took the drag.
  bool drop(const QList<QUrl>& urls) {
    QMimeData data;
    data.setUrls(urls);
    const QPoint at(400, 260);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(window.get(), &enter);
    if (!enter.isAccepted()) return false;
    QDropEvent dropped(at, Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(window.get(), &dropped);
    return dropped.isAccepted();
  }

  void expectPlaying(const char* name) {
    EXPECT_TRUE(isPlaying(*player)) << name;
    EXPECT_EQ(title(), name);
    EXPECT_TRUE(shown(ControlId::PlayIndicator)) << name;
    EXPECT_FALSE(shown(ControlId::StopIndicator)) << name;
    EXPECT_TRUE(active()) << name;
  }
};

// What main does with a file on its command line.
TEST_F(Opening, AFileGivenAtStartPlaysAsIfChosenInTheDialog) {
  static_cast<QSlider*>(control(ControlId::VolumeBar))->setValue(40);
  window->openPath(QString::fromStdString(writeModule(folder + "/start.qlt")));
  expectPlaying("start.qlt");
  EXPECT_FLOAT_EQ(player->audio.outputScale.load(), 0.4f * 32768.0f);
  EXPECT_TRUE(startFolders.isEmpty());
}

TEST_F(Opening, ADroppedLocalFileReplacesWhatPlays) {
  window->openPath(QString::fromStdString(writeModule(folder + "/first.qlt")));
  play(*player, 5000);
  ASSERT_GT(currentTimeMs(*player), 4000);
  const QString second = QString::fromStdString(writeModule(folder + "/second.qlt"));
  // Only local files count; the first of them is opened.
  EXPECT_TRUE(drop({QUrl("https://example.org/x.qlt"), QUrl::fromLocalFile(second)}));
  expectPlaying("second.qlt");
  EXPECT_EQ(currentTimeMs(*player), 0);
  EXPECT_FALSE(drop({QUrl("https://example.org/y.qlt")}));
  expectPlaying("second.qlt");
}

// The title shows a brief reason in the face's capitals, nothing plays or moves, and stderr
// has one line naming the file.
TEST_F(Opening, AFailedOpenSaysWhyAndShowsNothingPlaying) {
  writeFile(folder + "/notes.qlt", "these are not the bytes of a module\n");
  writeFile(folder + "/empty.qlt", "");
  struct Case {
    QString path;
    const char* label;
    std::string reason;  // "" for any
  };
  const Case cases[] = {
      {file("notes.qlt"), "NOT A QLT MODULE", ""},
      {file("empty.qlt"), "NOT A QLT MODULE", ""},
      {file("missing.qlt"), "NO SUCH FILE OR DIRECTORY", std::strerror(ENOENT)},
      {QString::fromStdString(folder), "CANNOT READ THE FILE", ""},
  };
  for (const Case& c : cases) {
    // After a module that plays, so that everything it showed must go.
    window->openPath(QString::fromStdString(writeModule(folder + "/good.qlt")));
    ASSERT_TRUE(active());
    const std::string err = capturedStderr([&] { window->openPath(c.path); });
    const std::string path = c.path.toStdString();
    EXPECT_EQ(title(), c.label) << path;
    EXPECT_TRUE(shown(ControlId::TitleLabel)) << path;
    EXPECT_FALSE(shown(ControlId::PlayIndicator)) << path;
    EXPECT_FALSE(active()) << path;
    EXPECT_FALSE(isPlaying(*player)) << path;
    const std::string head = "qlt-player: " + path + ": ";
    ASSERT_EQ(err.rfind(head, 0), 0u) << err;
    ASSERT_EQ(err.find('\n'), err.size() - 1) << err;
    const std::string reason = err.substr(head.size(), err.size() - head.size() - 1);
    EXPECT_FALSE(reason.empty()) << path;
    if (!c.reason.empty()) {
      EXPECT_EQ(reason, c.reason);
    }
  }
}

TEST_F(Opening, AReasonTooLongForTheTitleIsCutToFit) {
  const QFont font = control(ControlId::TitleLabel)->font();
  const QString reason = "it reaches past the end of the file at offset 123456789 of 987654321";
  const QString shown = displayCapitals(reason, font, 390);
  EXPECT_TRUE(QString(reason).toUpper().startsWith(shown)) << shown.toStdString();
  EXPECT_GT(shown.size(), 10);
  EXPECT_LT(shown.size(), reason.size());
  QString wide = shown;
  EXPECT_LE(QFontMetricsF(font).horizontalAdvance(wide.replace(' ', '!')), 390.0);
  // Characters the face lacks become blanks; lower case becomes capitals.
  EXPECT_EQ(displayCapitals("bad \u00e9tat: x", font, 390), "BAD TAT: X");
}

TEST_F(Opening, TheDialogStartsWhereTheLastModuleWas) {
  const QByteArray home = qgetenv("HOME");
  const QByteArray config = qgetenv("XDG_CONFIG_HOME");
  const std::string fakeHome = makeFolder("qlt-home");
  qputenv("HOME", QByteArray::fromStdString(fakeHome));
  qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(fakeHome + "/.config"));
  const QString homeFolder = QString::fromStdString(fakeHome);
  std::vector<QString> expected;
  // No music folder: home. Then the music folder once it exists.
  window->controlEvent(ControlId::OpenButton);
  expected.push_back(homeFolder);
  QDir().mkpath(homeFolder + "/Music");
  window->controlEvent(ControlId::OpenButton);
  expected.push_back(homeFolder + "/Music");
  // A file given at start, then each module opened, even one that fails.
  const std::string other = makeFolder("qlt-other");
  window->openPath(QString::fromStdString(writeModule(folder + "/start.qlt")));
  chosen = QString::fromStdString(writeModule(other + "/chosen.qlt"));
  window->controlEvent(ControlId::OpenButton);
  expected.push_back(QString::fromStdString(folder));
  chosen.clear();
  window->controlEvent(ControlId::OpenButton);
  expected.push_back(QString::fromStdString(other));
  capturedStderr([&] { window->openPath(file("missing.qlt")); });
  window->controlEvent(ControlId::OpenButton);
  expected.push_back(QString::fromStdString(folder));
  qputenv("HOME", home);
  if (config.isNull()) {
    qunsetenv("XDG_CONFIG_HOME");
  } else {
    qputenv("XDG_CONFIG_HOME", config);
  }
  ASSERT_EQ(startFolders.size(), static_cast<qsizetype>(expected.size()));
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(QDir(startFolders[static_cast<qsizetype>(i)]).canonicalPath(),
              QDir(expected[i]).canonicalPath())
        << i;
  }
}

// On X the window class comes from the application's name; the desktop file shares it.
TEST(ApplicationName, IsQltPlayerForTheWindowClassAndTheDesktopFile) {
  PlayerWindow::nameApplication();
  EXPECT_EQ(QApplication::applicationName(), "qlt-player");
  EXPECT_EQ(QGuiApplication::desktopFileName(), "qlt-player");
}

}  // namespace
}  // namespace qlt
