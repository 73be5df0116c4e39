// The table of resources the groups hand out: typed look-up, ownership by window, closing, and
// release when a window goes or the shell ends.

#include "core/resources.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/image.h"

namespace shell::detail {
namespace {

// Records its own end, so a test sees exactly when the table lets go.
struct Probe : Resource {
  // The kind name feeds the type-mismatch error of get, as in "is a probe, not an image" below.
  static constexpr std::string_view kind_name = "a probe";
  // Holds a reference to the caller's vector, so that vector must be declared before the table
  // that owns the probe.
  Probe(std::vector<std::string>& ends, std::string name) : ends_(ends), name_(std::move(name)) {}
  // The order of names in `ends` is the order in which the table released its probes.
  ~Probe() override { ends_.push_back(name_); }
  std::string_view kind() const override { return kind_name; }
  std::vector<std::string>& ends_;
  std::string name_;
};

// Plain owner numbers; the table compares them and nothing more.
constexpr std::uint64_t window_a = 1, window_b = 2;

// Collapses a lookup into one string so that successes and error messages can be compared in one
// table.
std::string error_of(const base::Result<std::shared_ptr<Image>>& r) {
  return r.ok() ? "found" : r.error().message;
}

TEST(ResourceTable, LooksUpByIdOwnerAndType) {
  std::vector<std::string> ends;  // outlives the table
  ResourceTable table;
  // A 1×1 image with four bytes, one RGBA pixel.
  auto image = std::make_shared<Image>(1, 1, std::vector<std::uint8_t>{1, 2, 3, 4});
  const ResourceId image_id = table.add(window_a, image);
  const ResourceId probe_id = table.add(window_a, std::make_shared<Probe>(ends, "p"));
  // Ids start above zero; the case table shows that id 0 is always rejected.
  EXPECT_NE(image_id, 0u);
  EXPECT_NE(image_id, probe_id);

  auto found = table.get<Image>(image_id, window_a);
  ASSERT_TRUE(found.ok());
  EXPECT_EQ(found->get(), image.get());

  struct Case {
    ResourceId id;
    std::uint64_t owner;
    std::string error;
  };
  // A wrong type gets its own message. The message for another owner's id is word for word the one
  // given for an id that was never issued.
  const std::vector<Case> cases = {
      {probe_id, window_a, "resource id " + std::to_string(probe_id) + " is a probe, not an image"},
      {image_id, window_b, "resource id " + std::to_string(image_id) + " is invalid"},
      {0, window_a, "resource id 0 is invalid"},
      {999, window_a, "resource id 999 is invalid"},
  };
  for (const Case& c : cases) EXPECT_EQ(error_of(table.get<Image>(c.id, c.owner)), c.error) << c.id;
}

// Closing by a window that does not own the id fails and releases nothing. Closing by the owner
// ends the probe at once, because the table was its only holder, and closing again then fails.
TEST(ResourceTable, ClosedIdsStayInvalidAndAreNeverReused) {
  std::vector<std::string> ends;  // outlives the table
  ResourceTable table;
  const ResourceId first = table.add(window_a, std::make_shared<Probe>(ends, "first"));
  EXPECT_EQ(table.close(first, window_b).error().message,
            "resource id " + std::to_string(first) + " is invalid");  // not the owner
  EXPECT_TRUE(ends.empty());
  EXPECT_TRUE(table.close(first, window_a).ok());
  EXPECT_EQ(ends, std::vector<std::string>{"first"});
  EXPECT_FALSE(table.close(first, window_a).ok());
  EXPECT_FALSE(table.get<Probe>(first, window_a).ok());

  const ResourceId second = table.add(window_a, std::make_shared<Probe>(ends, "second"));
  // Ids only grow, so a closed id is not handed out to a later resource.
  EXPECT_GT(second, first);
  EXPECT_FALSE(table.get<Probe>(first, window_a).ok());
}

// A menu item keeps its icon although the page closed the icon's id.
TEST(ResourceTable, CloseDropsOnlyTheTablesHold) {
  std::vector<std::string> ends;  // outlives the table
  ResourceTable table;
  const ResourceId id = table.add(window_a, std::make_shared<Probe>(ends, "icon"));
  // value() hands back a shared_ptr, giving the probe a second holder besides the table.
  std::shared_ptr<Probe> held = table.get<Probe>(id, window_a).value();
  ASSERT_TRUE(table.close(id, window_a).ok());
  EXPECT_TRUE(ends.empty());
  // The probe ends only once this last holder lets go.
  held.reset();
  EXPECT_EQ(ends, std::vector<std::string>{"icon"});
}

// Releasing window_a ends its two probes, here in the order they were added, while window_b's
// entry stays reachable. clear then ends the rest and empties the table.
TEST(ResourceTable, WindowsEndAndTheClearReleaseWhatTheyHold) {
  std::vector<std::string> ends;  // outlives the table
  ResourceTable table;
  table.add(window_a, std::make_shared<Probe>(ends, "a1"));
  const ResourceId b1 = table.add(window_b, std::make_shared<Probe>(ends, "b1"));
  table.add(window_a, std::make_shared<Probe>(ends, "a2"));

  table.release_window(window_a);
  EXPECT_EQ(ends, (std::vector<std::string>{"a1", "a2"}));
  EXPECT_TRUE(table.get<Probe>(b1, window_b).ok());

  table.clear();
  EXPECT_EQ(ends, (std::vector<std::string>{"a1", "a2", "b1"}));
  EXPECT_EQ(table.size(), 0u);
}

// Its destructor closes another id owned by window_b, so the table is entered again while it is
// releasing this resource. The close result is discarded on purpose.
struct Closer : Resource {
  static constexpr std::string_view kind_name = "a closer";
  Closer(ResourceTable& table, ResourceId other) : table_(table), other_(other) {}
  ~Closer() override { (void)table_.close(other_, window_b); }
  std::string_view kind() const override { return kind_name; }
  ResourceTable& table_;
  ResourceId other_;
};

// A resource whose end touches the table (a menu closing the items it made) finds it whole.
TEST(ResourceTable, ReleasedResourcesMayUseTheTableAsTheyEnd) {
  std::vector<std::string> ends;
  // Each pass ends the closer in a different way: by close, by releasing its window, or by clear.
  // Each time, the closer's destructor closes "other", which is the only name recorded, because
  // the closer records nothing. A size of 0 shows the nested close took effect even in the middle
  // of a clear.
  for (int way = 0; way < 3; ++way) {
    // A fresh table each pass, so no id or entry carries over between ways.
    ResourceTable table;
    ends.clear();
    const ResourceId other = table.add(window_b, std::make_shared<Probe>(ends, "other"));
    const ResourceId closer = table.add(window_a, std::make_shared<Closer>(table, other));
    if (way == 0) {
      ASSERT_TRUE(table.close(closer, window_a).ok());
    } else if (way == 1) {
      table.release_window(window_a);
    } else {
      table.clear();
    }
    EXPECT_EQ(ends, std::vector<std::string>{"other"}) << way;
    EXPECT_EQ(table.size(), 0u) << way;
  }
}

}  // namespace
}  // namespace shell::detail
