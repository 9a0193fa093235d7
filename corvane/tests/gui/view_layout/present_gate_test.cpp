#include "gui/view_layout/present_gate.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace corvane {
namespace {

// What a test window shows: two lines of text, a filled square and an image.
struct Scene {
  std::string top = "alpha";
  float top_y = 10.0f;
  std::string bottom = "bottom line";
  ImVec2 size{400.0f, 300.0f};
  ImU32 square = IM_COL32(200, 0, 0, 255);
};

constexpr float kBottomY = 200.0f;
const ImVec4 kSquare{300.0f, 20.0f, 340.0f, 60.0f};
const ImVec4 kImage{200.0f, 100.0f, 264.0f, 164.0f};
auto* const kImageId = reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(0x51));

class PresentGateTest : public ::testing::Test {
 protected:
  PresentGateTest() {
    context_ = ImGui::CreateContext();
    ImGui::GetIO().Fonts->AddFontDefault();
    unsigned char* pixels = nullptr;
    int w = 0;
    int h = 0;
    ImGui::GetIO().Fonts->GetTexDataAsAlpha8(&pixels, &w, &h);
    ImGui::GetIO().IniFilename = nullptr;
  }
  ~PresentGateTest() override { ImGui::DestroyContext(context_); }

  // Draws the scene as one frame and asks the gate about it.
  bool present(const Scene& s) {
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = s.size;
    io.DeltaTime = 1.0f / 60.0f;
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(s.size);
    ImGui::Begin("scene", nullptr, ImGuiWindowFlags_NoDecoration);
    ImGui::SetCursorPos(ImVec2(10.0f, s.top_y));
    ImGui::TextUnformatted(s.top.c_str());
    ImGui::SetCursorPos(ImVec2(10.0f, kBottomY));
    ImGui::TextUnformatted(s.bottom.c_str());
    ImGui::GetWindowDrawList()->AddRectFilled(ImVec2(kSquare.x, kSquare.y),
                                              ImVec2(kSquare.z, kSquare.w), s.square);
    ImGui::GetWindowDrawList()->AddImage(kImageId, ImVec2(kImage.x, kImage.y),
                                         ImVec2(kImage.z, kImage.w));
    ImGui::End();
    ImGui::Render();
    return gate_.should_present(ImGui::GetDrawData(), ImVec4(0, 0, 0, 1), textures_);
  }

  ImGuiContext* context_ = nullptr;
  PresentGate gate_;
  TextureVersions textures_;
};

bool covers(const ImVec4& outer, const ImVec4& inner) {
  return outer.x <= inner.x && outer.y <= inner.y && outer.z >= inner.z && outer.w >= inner.w;
}
bool meets(const ImVec4& a, const ImVec4& b) {
  return a.x < b.z && b.x < a.z && a.y < b.w && b.y < a.w;
}

TEST_F(PresentGateTest, TheSameFrameIsNotPresentedAgainAndTheFirstIsWhole) {
  EXPECT_TRUE(present(Scene{}));
  EXPECT_TRUE(gate_.changed().whole);
  EXPECT_FALSE(present(Scene{}));
  EXPECT_FALSE(present(Scene{}));
  gate_.force();
  EXPECT_TRUE(present(Scene{}));
  EXPECT_TRUE(gate_.changed().whole);
}

// Each change is found where it was drawn and where it is now, and the rest
// of the window is left out of the area to paint again.
TEST_F(PresentGateTest, TheChangedAreaHoldsTheChangeAndLeavesTheRestOut) {
  // Where the default font's glyphs of "alpha" and of the added "bet soup" are.
  const ImVec4 top_line{12.0f, 14.0f, 42.0f, 22.0f};
  const ImVec4 added_text{52.0f, 14.0f, 95.0f, 22.0f};
  // "pha" of "alpha", gone from a shortened text.
  const ImVec4 cut_text{26.0f, 14.0f, 42.0f, 22.0f};
  const ImVec4 kept_text{12.0f, 14.0f, 22.0f, 22.0f};
  const ImVec4 moved_line{12.0f, 124.0f, 42.0f, 132.0f};
  const ImVec4 bottom_line{12.0f, kBottomY + 4.0f, 70.0f, kBottomY + 12.0f};
  struct Case {
    const char* name;
    std::function<void(Scene&, TextureVersions&)> change;
    std::vector<ImVec4> inside;
    std::vector<ImVec4> outside;
  };
  const std::vector<Case> cases = {
      // The glyphs kept in place are not painted again.
      {"a longer text",
       [](Scene& s, TextureVersions&) { s.top = "alphabet soup"; },
       {added_text},
       {top_line, bottom_line, kSquare, kImage}},
      // The glyphs gone are painted over though nothing is drawn there now.
      {"a shorter text",
       [](Scene& s, TextureVersions&) { s.top = "al"; },
       {cut_text},
       {kept_text, bottom_line, kSquare, kImage}},
      {"a moved text",
       [](Scene& s, TextureVersions&) { s.top_y = 120.0f; },
       {top_line, moved_line},
       {kSquare, kImage}},
      {"another colour",
       [](Scene& s, TextureVersions&) { s.square = IM_COL32(0, 0, 200, 255); },
       {kSquare},
       {top_line, bottom_line, kImage}},
      {"new pixels in the image",
       [](Scene&, TextureVersions& t) { t.bump(kImageId); },
       {kImage},
       {top_line, bottom_line, kSquare}},
  };
  // Where nothing changed, no rectangle reaches.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gate_.force();
    Scene scene;
    ASSERT_TRUE(present(scene));
    c.change(scene, textures_);
    ASSERT_TRUE(present(scene));
    const ChangedArea& changed = gate_.changed();
    ASSERT_FALSE(changed.whole);
    for (const ImVec4& r : c.inside) EXPECT_TRUE(covers(changed.bounds(), r));
    for (const ImVec4& r : c.outside) {
      for (int i = 0; i < changed.count; ++i) EXPECT_FALSE(meets(changed.rects[i], r));
    }
  }
}

TEST(ChangedAreaTest, BoxesJoinWhenCloseAndStayFewOtherwise) {
  ChangedArea area;
  area.whole = false;
  area.add(ImVec4(0, 0, 10, 10));
  area.add(ImVec4(15, 0, 25, 10));  // 5 points away: joined
  ASSERT_EQ(area.count, 1);
  EXPECT_TRUE(covers(area.rects[0], ImVec4(0, 0, 25, 10)));
  area.add(ImVec4(100, 0, 110, 10));
  area.add(ImVec4(200, 0, 210, 10));
  area.add(ImVec4(300, 0, 310, 10));
  EXPECT_EQ(area.count, 4);
  // A fifth box far from all joins the rectangle it enlarges least.
  area.add(ImVec4(300, 40, 310, 50));
  ASSERT_EQ(area.count, 4);
  EXPECT_TRUE(covers(area.bounds(), ImVec4(0, 0, 310, 50)));
  bool joined = false;
  for (int i = 0; i < area.count; ++i) {
    joined = joined || covers(area.rects[i], ImVec4(300, 0, 310, 50));
  }
  EXPECT_TRUE(joined);
  // A box bridging two rectangles merges all three.
  area.add(ImVec4(105, 0, 205, 10));
  EXPECT_EQ(area.count, 3);
  for (int i = 0; i < area.count; ++i) {
    for (int j = i + 1; j < area.count; ++j) EXPECT_FALSE(meets(area.rects[i], area.rects[j]));
  }
}

TEST_F(PresentGateTest, ANewSizeIsPaintedWhole) {
  ASSERT_TRUE(present(Scene{}));
  Scene bigger;
  bigger.size = ImVec2(420.0f, 300.0f);
  ASSERT_TRUE(present(bigger));
  EXPECT_TRUE(gate_.changed().whole);
}

}  // namespace
}  // namespace corvane
