#pragma once
// The resources the built-in groups hand out to pages (images, menus, ...), each under an id the
// page holds. A resource belongs to the window whose page made it and goes with that window; ids
// are never reused, so a closed id stays a clear rejection instead of naming a newer resource.
// Main thread only.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "base/result.h"

namespace shell::detail {

// One handed-out object. `kind` names it in rejections ("an image", "a menu"); a type that is
// looked up by type also gives that name as `kind_name`.
class Resource {
 public:
  virtual ~Resource() = default;
  virtual std::string_view kind() const = 0;
};

using ResourceId = std::uint32_t;

class ResourceTable {
 public:
  ResourceTable() = default;
  ResourceTable(const ResourceTable&) = delete;
  ResourceTable& operator=(const ResourceTable&) = delete;
  ~ResourceTable() { clear(); }

  // Keeps `resource` for the window with id `owner`; its new id, never 0.
  ResourceId add(std::uint64_t owner, std::shared_ptr<Resource> resource);

  // The resource `id` as a T, when it exists, belongs to `owner` and is a T.
  template <class T>
  base::Result<std::shared_ptr<T>> get(ResourceId id, std::uint64_t owner) const {
    auto found = find(id, owner);
    if (!found) return found.error();
    if (auto typed = std::dynamic_pointer_cast<T>(*found)) return typed;
    return base::Error{"resource id " + std::to_string(id) + " is " +
                       std::string((*found)->kind()) + ", not " + std::string(T::kind_name)};
  }

  // Drops the table's hold on `id`; whoever else still shares the object keeps it.
  base::Result<void> close(ResourceId id, std::uint64_t owner);
  // Everything the window `owner` was handed.
  void release_window(std::uint64_t owner);
  // Everything; the shell's clean-up.
  void clear();

  std::size_t size() const { return entries_.size(); }

 private:
  struct Entry {
    std::uint64_t owner;
    std::shared_ptr<Resource> resource;
  };
  base::Result<std::shared_ptr<Resource>> find(ResourceId id, std::uint64_t owner) const;

  std::map<ResourceId, Entry> entries_;
  ResourceId next_id_ = 1;
};

}  // namespace shell::detail
