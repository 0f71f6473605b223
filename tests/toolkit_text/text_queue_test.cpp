// The text queue: keyed, ordered texts; the "keep" value in a merge; one repeating timer per
// text with a lifetime, on the headless display's virtual clock; the hidden window going with
// the queue. And the text line controller's initial text and commands.

#include "tests/toolkit_text/text_fixture.h"

#include "platform/window/headless.h"
#include "toolkit/controllers/text_line_ctrl.h"
#include "toolkit/controllers/text_queue.h"
#include "toolkit/views/text_line_object.h"

using namespace toolkit;
using namespace texttest;

namespace {

class RecordingQueue : public TextQueue {
public:
    void OnTextExpired(int32_t key) override { expired.push_back(key); }
    std::vector<int32_t> expired;
};

std::vector<uint32_t> Keys(const TextQueue& q) {
    std::vector<uint32_t> keys;
    for (const auto& item : q.Items())
        keys.push_back(item->key);
    return keys;
}

using TextQueueTest = TextTest;

} // namespace

TEST_F(TextQueueTest, KeepsTextsInKeyOrderAndMergesByKey) {
    RecordingQueue q;
    EXPECT_EQ(q.PutText(0, u"no key"), 0u);
    EXPECT_EQ(q.PutText(5, u""), 0u);
    EXPECT_TRUE(q.Items().empty());

    EXPECT_EQ(q.PutText(30, 0x112233, 0x445566, 4, 0, 250, 3, u"thirty"), 30u);
    EXPECT_EQ(q.PutText(10, u"ten"), 10u);
    EXPECT_EQ(q.PutText(0x80000000u, u"high"), 0x80000000u); // unsigned order
    EXPECT_EQ(q.PutText(20, u"twenty"), 20u);
    EXPECT_EQ(Keys(q), (std::vector<uint32_t>{10, 20, 30, 0x80000000u}));
    // The short form fills the six words with -1.
    const TextQueueItemType* ten = q.FindItem(10);
    ASSERT_NE(ten, nullptr);
    EXPECT_EQ(ten->textColor, -1);
    EXPECT_EQ(ten->format, -1);
    EXPECT_EQ(ten->textAlpha, 0);

    // A merge with "keep" words takes the old words; the others are the new ones.
    EXPECT_EQ(q.PutText(30, kTextKeep, 0x00FF00, kTextKeep, kTextKeep, kTextKeep, 7, u"new thirty"), 30u);
    const TextQueueItemType* thirty = q.FindItem(30);
    ASSERT_NE(thirty, nullptr);
    EXPECT_EQ(thirty->text, u"new thirty");
    EXPECT_EQ(thirty->textColor, 0x112233);
    EXPECT_EQ(thirty->blinkColor, 0x00FF00);
    EXPECT_EQ(thirty->format, 4);
    EXPECT_EQ(thirty->blinkPeriod, 250);
    EXPECT_EQ(thirty->blinkCount, 7);
    EXPECT_EQ(Keys(q).size(), 4u);

    EXPECT_EQ(q.UpdateText(20, 1, 2, 3), 1);
    EXPECT_EQ(q.FindItem(20)->textColor, 1);
    EXPECT_EQ(q.FindItem(20)->blinkPeriod, 3);
    EXPECT_EQ(q.UpdateText(21, 1, 2, 3), 0);
    EXPECT_EQ(q.UpdateText(0, 1, 2, 3), 0);

    EXPECT_EQ(q.Remove(20), 1);
    EXPECT_EQ(q.Remove(20), 0);
    EXPECT_EQ(Keys(q), (std::vector<uint32_t>{10, 30, 0x80000000u}));
    EXPECT_EQ(q.Clear(), 1);
    EXPECT_TRUE(q.Items().empty());
}

TEST_F(TextQueueTest, TimersRepeatUntilRemovedAndKeepSurvivesAMerge) {
    RecordingQueue q;
    ASSERT_NE(q.GetWindow(), 0u);
    q.PutText(7, -1, -1, 0, 100, -1, -1, u"seven");
    q.PutText(9, -1, -1, 0, 0, -1, -1, u"no lifetime");
    EXPECT_EQ(q.FindItem(7)->timer, 7u);
    EXPECT_EQ(q.FindItem(9)->timer, 0u);
    plat::headless::RunFor(350);
    EXPECT_EQ(q.expired, (std::vector<int32_t>{7, 7, 7}));

    // The text changes, the lifetime is kept: the timer goes on.
    q.expired.clear();
    q.PutText(7, kTextKeep, kTextKeep, kTextKeep, kTextKeep, kTextKeep, kTextKeep, u"seven again");
    EXPECT_EQ(q.FindItem(7)->lifetime, 100);
    EXPECT_EQ(q.FindItem(7)->timer, 7u);
    plat::headless::RunFor(200);
    EXPECT_EQ(q.expired.size(), 2u);

    // A new lifetime replaces the timer; no lifetime stops it.
    q.expired.clear();
    q.PutText(7, -1, -1, 0, 40, -1, -1, u"faster");
    plat::headless::RunFor(120);
    EXPECT_EQ(q.expired.size(), 3u);
    q.expired.clear();
    q.PutText(7, -1, -1, 0, 0, -1, -1, u"still");
    plat::headless::RunFor(300);
    EXPECT_TRUE(q.expired.empty());

    // Removing a text kills its timer.
    q.PutText(8, -1, -1, 0, 50, -1, -1, u"eight");
    q.Remove(8);
    plat::headless::RunFor(200);
    EXPECT_TRUE(q.expired.empty());
}

TEST_F(TextQueueTest, HiddenWindowGoesWithTheQueue) {
    plat::Hwnd window = 0;
    {
        RecordingQueue q;
        window = q.GetWindow();
        ASSERT_TRUE(plat::IsWindow(window));
        EXPECT_TRUE(plat::IsMessageOnly(window));
        EXPECT_EQ(plat::GetClassName(window), kTextQueueClassName);
        q.PutText(3, -1, -1, 0, 10, -1, -1, u"three");
    }
    EXPECT_FALSE(plat::IsWindow(window));
    // A second queue registers nothing new and gets a window of its own.
    RecordingQueue a, b;
    EXPECT_NE(a.GetWindow(), 0u);
    EXPECT_NE(a.GetWindow(), b.GetWindow());
    plat::headless::RunFor(50); // no tick reaches the queue that is gone
}

TEST_F(TextQueueTest, TextLineControllerSetsItsInitialTextAndSendsItsCommands) {
    auto gui = Build(R"(<quentaHD Size="1020,600">
  <Interface ID="1" lPxPos="0" tPxPos="0" rPxPos="400" bPxPos="200" BackColRGB="38,38,38">
    <textline ID="5" lPxPos="10" tPxPos="10" rPxPos="110" bPxPos="30" FontSize="10" InitTxt="%d start"/>
  </Interface></quentaHD>)");
    std::unique_ptr<ObjectCtrl> ctrl(gui->host->CreateCtrl(5, kElementTextLine));
    auto* line = dynamic_cast<TextLineCtrl*>(ctrl.get());
    ASSERT_NE(line, nullptr);
    auto* view = ViewOf<TextLineObject>(*gui, 5);
    ASSERT_NE(view, nullptr);
    plat::headless::Pump();
    EXPECT_EQ(view->GetRecord().text, u"%d start"); // as written, not formatted
    EXPECT_EQ(line->GetTextColor(), -1);
    line->SetTextColor(0x0000FF);
    EXPECT_EQ(line->GetTextColor(), 0x0000FF);
    plat::RectF measured = line->MeasureText();
    EXPECT_GT(measured.width, 10.0f);
    // A controller without its element answers with zeros.
    std::unique_ptr<ObjectCtrl> missing(gui->host->CreateCtrl(99, kElementTextLine));
    plat::RectF none = dynamic_cast<TextLineCtrl*>(missing.get())->MeasureText();
    EXPECT_EQ(none.width, 0.0f);
}

// Dimming draws the disabled caption colour; undimming returns the description's own colour,
// also after another colour was set in between.
TEST_F(TextQueueTest, ADimmedLineTakesTheDisabledCaptionColourAndReturnsToItsOwn) {
    auto gui = Build(R"(<quentaHD Size="1020,600">
  <Interface ID="1" lPxPos="0" tPxPos="0" rPxPos="400" bPxPos="200" BackColRGB="38,38,38">
    <textline ID="5" lPxPos="10" tPxPos="10" rPxPos="110" bPxPos="30" FontSize="10" TxtColRGB="200,150,100" InitTxt="x"/>
  </Interface></quentaHD>)");
    std::unique_ptr<ObjectCtrl> ctrl(gui->host->CreateCtrl(5, kElementTextLine));
    auto* line = dynamic_cast<TextLineCtrl*>(ctrl.get());
    auto* view = ViewOf<TextLineObject>(*gui, 5);
    ASSERT_TRUE(line && view);
    const plat::Argb own = view->CurrentTextColor();
    ASSERT_NE(own, kDisabledCaptionColor);
    line->SetDimmed(true);
    EXPECT_EQ(view->CurrentTextColor(), kDisabledCaptionColor);
    line->SetTextColor(0x0000FF);
    line->SetDimmed(true);
    EXPECT_EQ(view->CurrentTextColor(), kDisabledCaptionColor);
    line->SetDimmed(false);
    EXPECT_EQ(view->CurrentTextColor(), own);
}
