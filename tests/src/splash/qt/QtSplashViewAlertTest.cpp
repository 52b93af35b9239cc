/*
 * Drives QtSplashView through its public calls, answers the resulting message boxes with synthetic
 * mouse, key and close events, and checks the integer that each answer hands to the callback. The
 * fixture shows the window first; Show asks for an alert whose callback appends to answers_, and
 * the lookups search the window's children named "splashAlert" for boxes on screen. The events are
 * delivered synchronously, so a test can check the result straight after sending one.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCloseEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <memory>
#include <vector>

#include "src/splash/qt/QtSplashView.h"
#include "tests/src/splash/qt/OffscreenQt.h"

namespace Orvane {
namespace {

// The window's alerts as real message boxes: what each way of answering one reports.
class QtSplashViewAlertTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { StartOffscreenQt(); }

  void SetUp() override {
    view_ = std::make_unique<QtSplashView>("");
    view_->ShowWindow();
  }

  // The alert on screen, or null.
  static QMessageBox* Alert() {
    QWidget* window = FindSplashWindow();
    if (!window) return nullptr;
    for (QMessageBox* box : window->findChildren<QMessageBox*>("splashAlert")) {
      if (box->isVisible()) return box;
    }
    return nullptr;
  }

  // Needs an existing splash window, since unlike Alert() it does not test for null. Counting the
  // boxes lets a test show that a second one is not up beside the first.
  static std::vector<QMessageBox*> VisibleAlerts() {
    std::vector<QMessageBox*> visible;
    for (QMessageBox* box : FindSplashWindow()->findChildren<QMessageBox*>("splashAlert")) {
      if (box->isVisible()) visible.push_back(box);
    }
    return visible;
  }

  static QAbstractButton* Button(QMessageBox* box, const char* title) {
    for (QAbstractButton* button : box->buttons()) {
      if (button->text() == title) return button;
    }
    ADD_FAILURE() << "no button " << title;
    return nullptr;
  }

  // dismiss is a zero-based index into buttons: with 1, Escape reports 1001, the code of the
  // second button.
  void Show(const std::string& message, std::vector<std::string> buttons, size_t dismiss) {
    view_->ShowAlert({ISplashView::AlertStyle::Informational, message, std::move(buttons), dismiss},
                     [this](int answer) { answers_.push_back(answer); });
  }

  std::unique_ptr<QtSplashView> view_;
  std::vector<int> answers_;
};

TEST_F(QtSplashViewAlertTest, AnswerCodes) {
  const auto click = [](const char* title) {
    return [title](QMessageBox* box) { QTest::mouseClick(Button(box, title), Qt::LeftButton); };
  };
  // A button reports 1000 plus its index, so "Three" at index 2 gives 1002. Return picks the first
  // button, and closing the box itself reports -1, which belongs to no button.
  const std::pair<std::function<void(QMessageBox*)>, int> cases[] = {
      {click("One"), 1000},
      {click("Two"), 1001},
      {click("Three"), 1002},
      {[](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Escape); }, 1001},
      {[](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Return); }, 1000},
      {[](QMessageBox* box) {
         QCloseEvent close;
         QCoreApplication::sendEvent(box, &close);
       },
       -1},
  };
  for (const auto& [answer, code] : cases) {
    Show("Question\nDetails", {"One", "Two", "Three"}, 1);
    QMessageBox* box = Alert();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isModal());
    EXPECT_EQ(box->text(), "Question");
    EXPECT_EQ(box->informativeText(), "Details");
    answer(box);
    ASSERT_FALSE(answers_.empty());
    EXPECT_EQ(answers_.back(), code);
    EXPECT_EQ(Alert(), nullptr) << code;
  }
  // One answer for each case: a callback that ran twice for one box would make the count too high.
  EXPECT_EQ(answers_.size(), std::size(cases));
}

TEST_F(QtSplashViewAlertTest, OneAlertAtATimeInTheOrderAsked) {
  Show("first", {"OK"}, 0);
  Show("second", {"OK"}, 0);
  ASSERT_EQ(VisibleAlerts().size(), 1u);
  EXPECT_EQ(Alert()->text(), "first");
  QTest::mouseClick(Button(Alert(), "OK"), Qt::LeftButton);
  ASSERT_EQ(VisibleAlerts().size(), 1u);
  EXPECT_EQ(Alert()->text(), "second");
  QTest::keyClick(Alert(), Qt::Key_Escape);
  EXPECT_EQ(Alert(), nullptr);
  EXPECT_EQ(answers_, (std::vector<int>{1000, 1000}));
}

// Child alerts outlive a hidden window on screen; the window takes them along, unanswered.
TEST_F(QtSplashViewAlertTest, HidingTheWindowTakesItsAlertsAway) {
  Show("first", {"OK"}, 0);
  Show("second", {"OK"}, 0);
  view_->HideWindow();
  // Looks for hidden boxes too, so hiding must have removed them at once and not just put them out
  // of sight.
  EXPECT_TRUE(FindSplashWindow()->findChildren<QMessageBox*>().isEmpty());
  view_->ShowWindow();
  // "second" was still waiting for its turn; it must not come up when the window returns.
  EXPECT_EQ(Alert(), nullptr);
  EXPECT_TRUE(answers_.empty());
}

}  // namespace
}  // namespace Orvane
