#include "gui/view_layout/present_gate.h"

#include <cstring>
#include <type_traits>

namespace corvane {
namespace {

// Grown first and then copied into: inserting the bytes at the end trips false
// array-bounds / stringop-overflow warnings of g++ 12 at -O3.
void put_bytes(std::vector<unsigned char>& out, const void* data, std::size_t n) {
  if (n == 0) return;
  const std::size_t at = out.size();
  out.resize(at + n);
  std::memcpy(out.data() + at, data, n);
}

template <typename T>
void put(std::vector<unsigned char>& out, const T& v) {
  static_assert(std::is_trivially_copyable_v<T>);
  put_bytes(out, &v, sizeof(T));
}

}  // namespace

bool PresentGate::should_present(const ImDrawData* data, const ImVec4& clear_colour,
                                 const TextureVersions& textures) {
  next_.clear();
  put(next_, clear_colour);
  if (data && data->Valid) {
    put(next_, data->DisplayPos);
    put(next_, data->DisplaySize);
    put(next_, data->FramebufferScale);
    put(next_, data->CmdListsCount);
    for (int i = 0; i < data->CmdListsCount; ++i) {
      const ImDrawList* list = data->CmdLists[i];
      put(next_, list->VtxBuffer.Size);
      put_bytes(next_, list->VtxBuffer.Data,
                static_cast<std::size_t>(list->VtxBuffer.Size) * sizeof(ImDrawVert));
      put(next_, list->IdxBuffer.Size);
      put_bytes(next_, list->IdxBuffer.Data,
                static_cast<std::size_t>(list->IdxBuffer.Size) * sizeof(ImDrawIdx));
      put(next_, list->CmdBuffer.Size);
      for (const ImDrawCmd& cmd : list->CmdBuffer) {
        put(next_, cmd.ClipRect);
        put(next_, cmd.TextureId);
        put(next_, textures.of(cmd.TextureId));
        put(next_, cmd.VtxOffset);
        put(next_, cmd.IdxOffset);
        put(next_, cmd.ElemCount);
        put(next_, cmd.UserCallback);
        put(next_, cmd.UserCallbackData);
      }
    }
  }
  if (!forced_ && next_.size() == last_.size() &&
      std::memcmp(next_.data(), last_.data(), next_.size()) == 0) {
    return false;
  }
  last_.swap(next_);
  forced_ = false;
  return true;
}

}  // namespace corvane
