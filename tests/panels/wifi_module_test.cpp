// The WiFi module panel against the simulated unit and its module: edits stay in the panel's
// copy until Apply, which sends the changed fields in order and lets the module apply them;
// the key is masked; the texts are limited to their fields; the firmware chosen is the one
// sent; the reset asks first.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "app/message_box_ui.h"
#include "app/panel_table.h"
#include "platform/controls/edit_box.h"
#include "platform/controls/file_dialog.h"
#include "platform/window/headless.h"
#include "platform/window/window.h"
#include "resources/gui_ids.h"
#include "tests/panels/config_b_fixture.h"
#include "toolkit/views/editbox_object.h"
#include "toolkit/views/text_line_object.h"

namespace wifi_module_test {

namespace {

namespace ui = ids::WiFiModule;
constexpr int32_t W = ui::kFrame;

std::string Field(const uint8_t* field) {
    return reinterpret_cast<const char*>(field);
}

class WifiModuleTest : public configtest::ConfigPanelTest {
protected:
    void Open() {
        Start({.simulatedUnit = true});
        ASSERT_TRUE(App().IsWifiModuleEnabled());
        App().ShowWifiModule();
        ASSERT_TRUE(Visible(W));
    }
    toolkit::EditboxObject* Box(int32_t offset) {
        return dynamic_cast<toolkit::EditboxObject*>(View(W + offset));
    }
};

TEST_F(WifiModuleTest, ShowsTheModuleWithTheKeyMasked) {
    Open();
    EXPECT_TRUE(EveryBoundControlHasItsElement(app::kWiFiModule));
    EXPECT_EQ(Text(W + ui::Version), u"FW v. 1.0.3.7");
    EXPECT_EQ(Text(W + ui::Name), u"DIRECT-GO-SIM");
    const std::string key = Field(Model().wifi.networkKey);
    ASSERT_FALSE(key.empty());
    EXPECT_EQ(Text(W + ui::Key), std::u16string(key.size(), u'*'));
    EXPECT_EQ(State(W + ui::Connect), 2);
    // The key's box hides what is typed.
    Click(W + ui::Key);
    ASSERT_NE(Box(ui::KeyEdit), nullptr);
    EXPECT_NE(plat::GetWindowStyle(Box(ui::KeyEdit)->GetEditWindow()) & plat::es::Password, 0u);
    Key(plat::vk::Escape);
}

TEST_F(WifiModuleTest, ApplySendsTheChangedFieldsInOrderThenLetsTheModuleApplyThem) {
    Open();
    Enter(W + ui::Name, u"abc");
    Enter(W + ui::Key, u"12345678");
    Enter(W + ui::TextA, u"first");
    Enter(W + ui::TextB, u"second");
    EXPECT_EQ(Text(W + ui::Name), u"DIRECT-GO-abc");
    // Nothing reaches the model or the unit before Apply.
    EXPECT_EQ(Field(Model().wifi.networkName), "DIRECT-GO-SIM");
    const size_t from = RequestCount();
    Click(W + ui::Apply);
    EXPECT_EQ(Opcodes(from), (std::vector<uint8_t>{'Q', 'S', 'T', 'Z'}));
    ASSERT_FALSE(Sent(from, 'Q').empty());
    EXPECT_EQ(Messages(), std::vector<int>{116});
    // The module drops the link after applying; the panel closes it and shows no module.
    EXPECT_FALSE(App().IsWifiModuleEnabled());
    EXPECT_TRUE(Visible(W));
    EXPECT_EQ(Text(W + ui::Name), u"");
    // Nor does the program go on as if the unit were there: the status line says it is gone
    // and an edit is not sent into the closed link.
    EXPECT_FALSE(App().GetProtocol(-1)->IsConnected());
    EXPECT_EQ(Text(ids::DeviceInfo::kFrame + ids::DeviceInfo::IirLine4), u"Quenta HD disconnected.");
}

// The name's box opens past the fixed prefix, which stays readable beside it.
TEST_F(WifiModuleTest, TheNameBoxLeavesTheFixedPrefixInSight) {
    Open();
    const char prefix[] = "DIRECT-GO-";
    std::memset(Model().wifi.networkName, 0, sizeof Model().wifi.networkName);
    std::memcpy(Model().wifi.networkName, prefix, sizeof prefix - 1);
    App().ShowWifiModule();
    auto* name = dynamic_cast<toolkit::TextLineObject*>(View(W + ui::Name));
    ASSERT_NE(name, nullptr);
    ASSERT_EQ(Text(W + ui::Name), u"DIRECT-GO-");
    const float prefixEnd = name->GetRect().x + name->GetTextWidth();
    Click(W + ui::Name);
    ASSERT_NE(Box(ui::NameEdit), nullptr);
    EXPECT_GE(Box(ui::NameEdit)->GetRect().x, prefixEnd);
    Key(plat::vk::Escape);
}

TEST_F(WifiModuleTest, TextBAloneIsSentWithoutApplyingAndAShortKeyIsRefused) {
    Open();
    const std::string oldKey = Field(Model().wifi.networkKey);
    // Each refusal comes up in front of the panel and is answered before the next entry.
    for (const std::u16string key : {u"1234567", u"123456789"}) {
        Enter(W + ui::Key, key);
        ASSERT_TRUE(Visible(ids::MessageBox::kFrame));
        EXPECT_EQ(plat::GetActiveWindow(), Frame(ids::MessageBox::kFrame)->GetHwnd());
        Click(ids::MessageBox::kFrame + ids::MessageBox::OkButton);
    }
    EXPECT_EQ(Messages(), (std::vector<int>{110, 110}));
    Enter(W + ui::TextB, u"only");
    const size_t from = RequestCount();
    Click(W + ui::Apply);
    EXPECT_EQ(Opcodes(from), std::vector<uint8_t>{'T'});
    EXPECT_EQ(Field(Model().wifi.networkKey), oldKey);
    EXPECT_EQ(Field(Model().wifi.text2), "only");
    EXPECT_TRUE(App().IsWifiModuleEnabled());
}

TEST_F(WifiModuleTest, TextsStopAtWhatTheirFieldsHold) {
    Open();
    const std::u16string long40(40, u'x');
    Click(W + ui::TextA);
    Type(long40);
    Key(plat::vk::Return);
    EXPECT_EQ(Text(W + ui::TextA), std::u16string(33, u'x'));
    Click(W + ui::Name);
    Type(long40);
    Key(plat::vk::Return);
    EXPECT_EQ(Text(W + ui::Name), u"DIRECT-GO-" + std::u16string(23, u'x'));
    Click(W + ui::Apply);
    EXPECT_EQ(std::strlen(reinterpret_cast<const char*>(Model().wifi.text1)),
              0u); // reset by the link's close
}

TEST_F(WifiModuleTest, CancelDropsTheEditsAndResetAsksFirst) {
    Open();
    Enter(W + ui::TextA, u"changed");
    Click(W + ui::Cancel);
    EXPECT_FALSE(Visible(W));
    App().ShowWifiModule();
    EXPECT_NE(Text(W + ui::TextA), u"changed");

    size_t from = RequestCount();
    Click(W + ui::Reset);
    ASSERT_EQ(Messages(), std::vector<int>{115});
    App().OnAnswerResetWifiModule(app::kAnswerCancel, 0);
    EXPECT_TRUE(Sent(from, 'Y').empty());
    App().OnAnswerResetWifiModule(app::kAnswerOk, 0);
    EXPECT_EQ(Opcodes(from), std::vector<uint8_t>{'Y'});
    EXPECT_FALSE(Visible(W));
    EXPECT_FALSE(App().IsWifiModuleEnabled());
}

TEST_F(WifiModuleTest, TheChosenFirmwareFileIsTheFileSent) {
    Open();
    const std::string image = Home() / "module.img";
    std::ofstream(image, std::ios::binary) << std::string(300, '\x5A');
    plat::ScriptedFileDialogs dialogs;
    dialogs.Push({image});
    const size_t from = RequestCount();
    Click(W + ui::Firmware);
    ASSERT_EQ(dialogs.Requests().size(), 1u);
    EXPECT_EQ(dialogs.Requests()[0].title, "Open firmware");
    // 300 bytes go in one piece, as the module's firmware write 'W'.
    EXPECT_EQ(Sent(from, 'W').size(), 1u) << "the .img file was not sent as chosen";
    EXPECT_FALSE(App().GetProtocol()->IsPaused());
}

TEST_F(WifiModuleTest, WithoutAModuleNothingOpensAndTheModuleButtonsAreOff) {
    Start();
    App().ShowWifiModule();
    for (int32_t text : {ui::Version, ui::Name, ui::Key, ui::TextA, ui::TextB})
        EXPECT_EQ(Text(W + text), u"");
    EXPECT_EQ(State(W + ui::Connect), 0);
    EXPECT_FALSE(View(W + ui::Firmware)->IsEnabled());
    EXPECT_FALSE(View(W + ui::Reset)->IsEnabled());
    Click(W + ui::TextA);
    EXPECT_FALSE(Visible(W + ui::TextEdit));
}

// Tab walks the module's texts in their order, each typed text kept as Enter keeps it, also from
// the name's box, which stands beside its line; Escape twice drops the edit, then the panel.
TEST_F(WifiModuleTest, TabWalksTheTextsAndEscapeClosesThePanel) {
    Open();
    auto open = [this](int32_t box) { return plat::IsWindowVisible(Box(box)->GetEditWindow()); };
    Click(W + ui::Name);
    Type(u"abc");
    Key(plat::vk::Tab);
    EXPECT_EQ(Text(W + ui::Name), u"DIRECT-GO-abc");
    ASSERT_TRUE(open(ui::KeyEdit));
    Type(u"12345678");
    Key(plat::vk::Tab);
    EXPECT_EQ(Text(W + ui::Key), u"********");
    ASSERT_TRUE(open(ui::TextEdit));
    Type(u"first");
    plat::headless::Key(plat::vk::Shift, true);
    Key(plat::vk::Tab);
    plat::headless::Key(plat::vk::Shift, false);
    EXPECT_EQ(Text(W + ui::TextA), u"first");
    EXPECT_TRUE(open(ui::KeyEdit));
    EXPECT_FALSE(open(ui::TextEdit));
    Key(plat::vk::Escape);
    EXPECT_TRUE(Visible(W));
    Key(plat::vk::Escape);
    EXPECT_FALSE(Visible(W));
    EXPECT_EQ(Field(Model().wifi.networkName), "DIRECT-GO-SIM");
}

} // namespace

} // namespace wifi_module_test
