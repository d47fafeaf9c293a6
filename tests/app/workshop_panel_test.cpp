// Settings > Workshop server without a server behind it: what OK refuses and what Cancel keeps,
// the keys, and a test of a server that never answers, which must leave the panel working while
// it waits.
#include "app_fixture.h"

#include <QApplication>
#include <QTest>
#include <QWidget>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

#include "app/ks_workshop.h"
#include "app/ks_workshoppanel.h"
#include "workshop/workshop_config.h"

namespace {

using Clock = std::chrono::steady_clock;

// A port on 127.0.0.1 that takes connections and never says a word, as a host behind a stalled
// firewall: a client waits there until its own time-out.
class SilentPort {
  public:
    SilentPort() {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr *>(&address), size) != 0 ||
            listen(fd_, 4) != 0 ||
            getsockname(fd_, reinterpret_cast<sockaddr *>(&address), &size) != 0)
            return;
        port_ = ntohs(address.sin_port);
    }
    ~SilentPort() {
        if (fd_ >= 0) close(fd_);
    }
    int Port() const { return port_; }

  private:
    int fd_ = -1;
    int port_ = 0;
};

class WorkshopPanelTest : public AppTest {
  protected:
    void TearDown() override {
        RemovePopup(1); // a failed test's panel must not refuse the next test's input
        AppTest::TearDown();
    }
    int Open() {
        if (RT_TestCommitMenuItem(MenuBar(), MENU_WORKSHOP) != 0) return 0;
        return KsWorkshopPanel();
    }
    static std::string Text(int panel, int control) {
        char text[4096] = "";
        GetCtrlVal(panel, control, text);
        return text;
    }
    // The panel's window, which takes the keyboard as after the operator's click.
    static QWidget *ActiveWindowOf(int panel) {
        const std::string title = RT_TestGetPanelState(panel).title;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->windowTitle().toStdString() == title) {
                w->activateWindow();
                return QTest::qWaitForWindowActive(w) ? w : nullptr;
            }
        return nullptr;
    }
    static void Press(QWidget *window, Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
        QTest::keyClick(window->focusWidget() ? window->focusWidget() : window, key, modifiers);
    }
};

TEST_F(WorkshopPanelTest, APasswordInAConnectionIsRefusedAndNothingIsWritten) {
    ASSERT_EQ(0, Start(1));
    const int panel = Open();
    ASSERT_GT(panel, 0);
    SetCtrlVal(panel, WORKSHOP_BENCH, "bench1");
    SetCtrlVal(panel, WORKSHOP_CONNECTION, "host=db.example dbname=workshop user=bench1");
    SetCtrlVal(panel, WORKSHOP_READ_CONNECTION, "postgresql://reader:s3cret@db.example/workshop");
    ASSERT_EQ(0, RT_TestCommit(panel, WORKSHOP_OK));
    EXPECT_EQ(KsWorkshopPanel(), panel) << "the panel stays up to be corrected";
    EXPECT_FALSE(Exists(WorkPath(kWorkshopFileName)));
    const std::string said = Text(panel, WORKSHOP_MESSAGE);
    EXPECT_NE(said.find("Connection for searching every bench (optional): A password may not be "
                        "stored here"),
              std::string::npos)
        << said;
    EXPECT_EQ(said.find("s3cret"), std::string::npos) << said;
    EXPECT_EQ(GetActiveCtrl(panel), WORKSHOP_READ_CONNECTION);
    EXPECT_EQ(KsWorkshopStatus().state, WORKSHOP_OFF);
}

TEST_F(WorkshopPanelTest, ACancelledPanelLeavesTheFileAsItWas) {
    const WorkshopConfig before{"bench3", "service=workshop", "service=workshop_all"};
    ASSERT_EQ(WorkshopWriteConfig(WorkPath(kWorkshopFileName), before), 0);
    const std::string bytes = readFile(WorkPath(kWorkshopFileName));
    ASSERT_EQ(0, Start(1));
    int panel = Open();
    ASSERT_GT(panel, 0);
    EXPECT_EQ(Text(panel, WORKSHOP_BENCH), "bench3");
    EXPECT_EQ(Text(panel, WORKSHOP_CONNECTION), "service=workshop");
    EXPECT_EQ(Text(panel, WORKSHOP_READ_CONNECTION), "service=workshop_all");
    SetCtrlVal(panel, WORKSHOP_CONNECTION, "");
    ASSERT_EQ(0, RT_TestCommit(panel, WORKSHOP_CANCEL));
    EXPECT_EQ(KsWorkshopPanel(), 0);
    EXPECT_EQ(readFile(WorkPath(kWorkshopFileName)), bytes);
    // The close box answers as Cancel does.
    panel = Open();
    ASSERT_GT(panel, 0);
    SetCtrlVal(panel, WORKSHOP_BENCH, "other");
    ASSERT_EQ(0, RT_TestClosePanel(panel));
    EXPECT_EQ(KsWorkshopPanel(), 0);
    EXPECT_EQ(readFile(WorkPath(kWorkshopFileName)), bytes);
}

TEST_F(WorkshopPanelTest, OkWithoutABenchNameIsRefusedAndAnEmptyConnectionMeansNoServer) {
    ASSERT_EQ(0, Start(1));
    int panel = Open();
    ASSERT_GT(panel, 0);
    SetCtrlVal(panel, WORKSHOP_CONNECTION, "service=workshop");
    ASSERT_EQ(0, RT_TestCommit(panel, WORKSHOP_OK));
    EXPECT_EQ(KsWorkshopPanel(), panel);
    EXPECT_FALSE(Exists(WorkPath(kWorkshopFileName)));
    EXPECT_NE(Text(panel, WORKSHOP_MESSAGE).find("Bench name: Give the bench a name"),
              std::string::npos)
        << Text(panel, WORKSHOP_MESSAGE);
    EXPECT_EQ(GetActiveCtrl(panel), WORKSHOP_BENCH);

    SetCtrlVal(panel, WORKSHOP_BENCH, "  bench4  ");
    SetCtrlVal(panel, WORKSHOP_CONNECTION, "   ");
    ASSERT_EQ(0, RT_TestCommit(panel, WORKSHOP_OK));
    EXPECT_EQ(KsWorkshopPanel(), 0);
    WorkshopConfig written;
    ASSERT_EQ(WorkshopReadConfig(WorkPath(kWorkshopFileName), &written), 0);
    EXPECT_EQ(written.bench, "bench4");
    EXPECT_EQ(written.connection, "");
    EXPECT_EQ(KsWorkshopStatus().state, WORKSHOP_OFF);
    EXPECT_TRUE(RunUntil([this] {
        return TextOf(MAIN_STATUS).find("Last record") != std::string::npos;
    })) << TextOf(MAIN_STATUS);
}

TEST_F(WorkshopPanelTest, TabVisitsEveryControlAndEnterInABoxMovesOnWithoutClosing) {
    ASSERT_EQ(0, Start(1));
    const int panel = Open();
    ASSERT_GT(panel, 0);
    QWidget *window = ActiveWindowOf(panel);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(GetActiveCtrl(panel), WORKSHOP_BENCH);
    std::vector<int> visited;
    for (int i = 0; i < 6; ++i) {
        Press(window, Qt::Key_Tab);
        visited.push_back(GetActiveCtrl(panel));
    }
    EXPECT_EQ(visited,
              (std::vector<int>{WORKSHOP_CONNECTION, WORKSHOP_READ_CONNECTION, WORKSHOP_TEST,
                                WORKSHOP_OK, WORKSHOP_CANCEL, WORKSHOP_BENCH}));
    visited.clear();
    for (int i = 0; i < 6; ++i) {
        Press(window, Qt::Key_Tab, Qt::ShiftModifier);
        visited.push_back(GetActiveCtrl(panel));
    }
    EXPECT_EQ(visited,
              (std::vector<int>{WORKSHOP_CANCEL, WORKSHOP_OK, WORKSHOP_TEST,
                                WORKSHOP_READ_CONNECTION, WORKSHOP_CONNECTION, WORKSHOP_BENCH}));

    QTest::keyClicks(window->focusWidget(), "bench5");
    Press(window, Qt::Key_Return);
    RunFor(50);
    EXPECT_EQ(KsWorkshopPanel(), panel) << "Enter in a box does not close the panel";
    EXPECT_EQ(GetActiveCtrl(panel), WORKSHOP_CONNECTION);
    Press(window, Qt::Key_Return);
    RunFor(50);
    EXPECT_EQ(GetActiveCtrl(panel), WORKSHOP_READ_CONNECTION);
    EXPECT_FALSE(Exists(WorkPath(kWorkshopFileName)));

    Press(window, Qt::Key_Escape);
    EXPECT_TRUE(RunUntil([] { return KsWorkshopPanel() == 0; }));
    EXPECT_FALSE(Exists(WorkPath(kWorkshopFileName)));
}

TEST_F(WorkshopPanelTest, ATestOfAServerThatNeverAnswersLeavesThePanelWorkingAndSaysSo) {
    SilentPort silent;
    ASSERT_GT(silent.Port(), 0);
    ASSERT_EQ(0, Start(1));
    const int panel = Open();
    ASSERT_GT(panel, 0);
    SetCtrlVal(panel, WORKSHOP_BENCH, "bench6");
    SetCtrlVal(panel, WORKSHOP_CONNECTION,
               ("host=127.0.0.1 port=" + std::to_string(silent.Port()) +
                " dbname=workshop user=bench6 connect_timeout=2")
                   .c_str());
    const auto pressed = Clock::now();
    ASSERT_EQ(0, RT_TestCommit(panel, WORKSHOP_TEST));
    // The press returns at once, long before the client gives up on the silent server.
    EXPECT_LT(Clock::now() - pressed, std::chrono::milliseconds(1500));
    EXPECT_EQ(KsWorkshopTesting(), 1);
    EXPECT_EQ(Text(panel, WORKSHOP_MESSAGE), "Testing the connection\u2026");
    // The panel takes the operator's typing while the test runs; a second press changes nothing.
    ASSERT_EQ(0, RT_TestTypeText(panel, WORKSHOP_BENCH, "-b"));
    EXPECT_EQ(Text(panel, WORKSHOP_BENCH), "bench6-b");
    ASSERT_EQ(0, RT_TestCommit(panel, WORKSHOP_TEST));
    EXPECT_EQ(Text(panel, WORKSHOP_MESSAGE), "Testing the connection\u2026");
    const long wakeups = RT_TestIdleWakeups();
    ASSERT_TRUE(RunUntil([] { return KsWorkshopTesting() == 0; }, 20000));
    ASSERT_TRUE(RunUntil([panel] {
        return Text(panel, WORKSHOP_MESSAGE).find("Connection: The server cannot be reached") == 0;
    })) << Text(panel, WORKSHOP_MESSAGE);
    EXPECT_GT(RT_TestIdleWakeups(), wakeups) << "the event loop ran while the test waited";
    // The server's own words follow.
    EXPECT_NE(Text(panel, WORKSHOP_MESSAGE).find('\n'), std::string::npos);
    EXPECT_EQ(KsWorkshopPanel(), panel);
    EXPECT_FALSE(Exists(WorkPath(kWorkshopFileName)));
}

} // namespace
