#include "core/resources.h"

#include <iterator>
#include <utility>
#include <vector>

#include "runtime/runtime.h"

namespace shell::detail {
namespace {

base::Error invalid_id(ResourceId id) {
  return base::Error{"resource id " + std::to_string(id) + " is invalid"};
}

}  // namespace

ResourceId ResourceTable::add(std::uint64_t owner, std::shared_ptr<Resource> resource) {
  if (next_id_ == 0) runtime::panic("the shell ran out of resource ids");
  const ResourceId id = next_id_++;
  entries_.emplace(id, Entry{owner, std::move(resource)});
  return id;
}

base::Result<std::shared_ptr<Resource>> ResourceTable::find(ResourceId id,
                                                            std::uint64_t owner) const {
  const auto it = entries_.find(id);
  // Another window's resource is as unknown to a page as one that never existed.
  if (it == entries_.end() || it->second.owner != owner) return invalid_id(id);
  return it->second.resource;
}

base::Result<void> ResourceTable::close(ResourceId id, std::uint64_t owner) {
  const auto it = entries_.find(id);
  if (it == entries_.end() || it->second.owner != owner) return invalid_id(id);
  // Out of the table before it is destroyed: a destructor may look the table up.
  std::shared_ptr<Resource> gone = std::move(it->second.resource);
  entries_.erase(it);
  return {};
}

void ResourceTable::release_window(std::uint64_t owner) {
  std::vector<std::shared_ptr<Resource>> gone;
  for (auto it = entries_.begin(); it != entries_.end();) {
    if (it->second.owner == owner) {
      gone.push_back(std::move(it->second.resource));
      it = entries_.erase(it);
    } else {
      ++it;
    }
  }
}

void ResourceTable::clear() {
  std::map<ResourceId, Entry> gone;
  gone.swap(entries_);
}

}  // namespace shell::detail
