// The main window at the smallest size it allows, connected to a unit with named outputs: every
// text the program draws fits the rectangle it is drawn in (the program reports each one that
// does not, by its laid-out glyphs, when QHD_TEXT_FIT_LOG names a file). See e2e_fixture.h for
// how the program is driven and read.

#include "tests/e2e/e2e_fixture.h"

#include <fstream>
#include <sstream>

namespace e2e {
namespace {

class Layout : public EndToEnd {
protected:
    std::string FitLogPath() const { return *home_ / "text-fit.log"; }
    // What the program reported since the last look.
    std::string NewlyCut() {
        std::ifstream in(FitLogPath());
        std::stringstream text;
        text << in.rdbuf();
        const std::string all = text.str();
        const std::string added = all.substr(std::min(seen_, all.size()));
        seen_ = all.size();
        return added;
    }
    size_t seen_ = 0;

    // Sized by the window manager as a user's drag would ask, then settled: the same size twice
    // and its picture painted.
    TopWindow SizeMainWindow(int width, int height) {
        const TopWindow main = AwaitMainWindow();
        testwin::RunTool({"xdotool", "windowsize", std::to_string(main.id), std::to_string(width),
                          std::to_string(height)});
        TopWindow last, now;
        WaitFor(
            [&] {
                now = Client("QUENTAHD");
                const bool same = now.width == last.width && now.height == last.height &&
                                  (now.width != main.width || now.height != main.height);
                last = now;
                std::this_thread::sleep_for(300ms);
                return same;
            },
            20s);
        // The program lays its frames out anew a moment after the size settles, one by one: the
        // texts are looked at once the frame under the others has the window's size and the
        // frames' places held still between two looks.
        std::multiset<std::array<int, 4>> lastPlaces;
        WaitFor(
            [&] {
                const std::multiset<std::array<int, 4>> places = FramePlaces();
                const bool still = places == lastPlaces && places.count({0, 0, now.width, now.height}) > 0;
                lastPlaces = places;
                std::this_thread::sleep_for(300ms);
                return still;
            },
            20s);
        testgui::CaptureSettled(display_, now.id, plat::Rect{0, 0, now.width, now.height}, 100);
        return now;
    }

    // The smallest size the window asks the manager for.
    std::pair<int, int> MinimumSize() {
        XSizeHints hints{};
        long supplied = 0;
        if (!XGetWMNormalHints(display_, Client("QUENTAHD").id, &hints, &supplied) ||
            !(hints.flags & PMinSize))
            return {0, 0};
        return {hints.min_width, hints.min_height};
    }
};

// Connected, the output list holds the outputs' names and the gain rows two-digit numbers. At
// the minimum size, and at a smaller height than the window's aspect gives (a single edge
// dragged), with the equaliser and with the crossover panel, no text is cut.
TEST_F(Layout, EveryTextFitsItsElementAtTheSmallestSizes) {
    programEnvironment_["QHD_TEXT_FIT_LOG"] = FitLogPath();
    ASSERT_NO_FATAL_FAILURE(StartConnected({{{0xD5}, FourFrontOutputs()}}));
    const auto [minWidth, minHeight] = MinimumSize();
    ASSERT_GT(minWidth, 0) << "no minimum size";
    EXPECT_EQ(NewlyCut(), "") << "texts cut at the design size";
    const std::multiset<std::array<int, 4>> designPlaces = FramePlaces();

    const TopWindow smallest = SizeMainWindow(minWidth / 2, minHeight / 2);
    Step("at " + std::to_string(smallest.width) + "x" + std::to_string(smallest.height));
    EXPECT_EQ(NewlyCut(), "") << "texts cut at the minimum size with the equaliser";
    const TopWindow narrow = SizeMainWindow(800, 500);
    Step("at " + std::to_string(narrow.width) + "x" + std::to_string(narrow.height));
    EXPECT_EQ(NewlyCut(), "") << "texts cut at 800x500 with the equaliser";

    // The crossover panel in the equaliser's place: chosen at the design size, where the menu's
    // place is known.
    SizeMainWindow(1020, 600);
    ASSERT_TRUE(WaitFor([&] { return FramePlaces() == designPlaces; }))
        << "frames not back in place: " << ShownFrames();
    const Element lowPass = FindElement("FilterSettings", "LowPassFrequency"),
                  band1 = FindElement("EqSettings", "Section1");
    ASSERT_TRUE(lowPass.Found() && band1.Found()) << "the description changed";
    const Window eqFrame = ShownFrame(band1).id;
    Step("the equaliser's frame " + WindowId(eqFrame) + "; " + ShownFrames());
    ASSERT_TRUE(ChooseFromMenu("ConfigMenu", kCrossoverPanel, [&] {
        const TopWindow shown = ShownFrame(lowPass);
        return shown.viewable && shown.id != eqFrame;
    }));
    SizeMainWindow(minWidth / 2, minHeight / 2);
    EXPECT_EQ(NewlyCut(), "") << "texts cut at the minimum size with the crossover panel";
    SizeMainWindow(800, 500);
    EXPECT_EQ(NewlyCut(), "") << "texts cut at 800x500 with the crossover panel";
    Shot("crossover_800x500");
}

} // namespace
} // namespace e2e
