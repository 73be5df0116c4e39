// The menu group: menus, submenus and items as resources of the calling window; window menu bars,
// the application menu and popups through the backend; a chosen item as an event of the pages.

#include <algorithm>
#include <nlohmann/json.hpp>

#include "core/groups.h"
#include "core/image.h"
#include "core/menu_spec.h"
#include "core/resources.h"
#include "shell/args.h"
#include "shell/builtin_commands.h"

namespace shell::detail {
namespace {

using nlohmann::json;

// How deep submenus may nest; deeper menus are rejected, never cut.
constexpr std::size_t max_nesting = 8;
// Icons are kept no larger than this: menus show them at 16 pixels, twice that on dense screens.
constexpr std::uint32_t icon_side = 32;

// The event name under which a chosen item's page id is emitted.
constexpr std::string_view menu_event = "zentrova://menu";

// The shell's own actions, for the items of the default menu.
enum class Role { none, close_window, quit, undo, redo, cut, copy, paste, select_all };

// One node type serves menus, submenus and items, so every kind is a resource the page holds by
// id.
class MenuNode : public Resource {
 public:
  // Used in messages when a looked-up resource has the wrong type.
  static constexpr std::string_view kind_name = "a menu or menu item";
  enum class Kind { menu, submenu, text, check, separator };

  // The command number is fixed at construction and identifies the node when the backend reports a
  // choice.
  MenuNode(Kind kind, std::uint32_t command) : type(kind), command(command) {}
  // Children can outlive this node through their resource ids, so their parent pointers are
  // cleared rather than left dangling.
  ~MenuNode() override {
    for (const auto& item : items) item->parent = nullptr;
  }

  // Words for error messages, such as "a check item has no accelerator".
  std::string_view kind() const override {
    switch (type) {
      case Kind::menu: return "a menu";
      case Kind::submenu: return "a submenu";
      case Kind::text: return "a menu item";
      case Kind::check: return "a check item";
      case Kind::separator: return "a separator";
    }
    return "a menu item";
  }
  // Only menus and submenus have children.
  bool holds_items() const { return type == Kind::menu || type == Kind::submenu; }
  // Menus and separators have no text and no enabled state.
  bool has_text() const { return type == Kind::submenu || type == Kind::text || type == Kind::check; }

  // The kind never changes after creation, so checks of which fields apply hold for the node's
  // life.
  const Kind type;
  // Unique across this group, since each node takes the next number.
  const std::uint32_t command;  // told by the backend when the item is chosen
  // Zero until describe registers the node.
  ResourceId rid = 0;           // the id last handed out for it
  // Set by the page, or by describe to the resource id as text.
  std::string id;               // the page's name for it, carried by its event
  std::string text;
  // Disabled items are ignored when the backend reports them chosen.
  bool enabled = true;
  bool checked = false;
  std::optional<Accelerator> accelerator;
  std::shared_ptr<const MenuIcon> icon;
  // Items with a role get their action from the shell in chosen instead of an event.
  Role role = Role::none;
  // Order is display order; each child's parent points back here.
  std::vector<std::shared_ptr<MenuNode>> items;
  // A raw pointer, kept valid by this node's destructor clearing it in each child.
  MenuNode* parent = nullptr;  // the menu that holds it; an item stands in one menu at most
};

using Node = std::shared_ptr<MenuNode>;
using Kind = MenuNode::Kind;

// The page's word for each kind, used both for input and in descriptions.
std::string_view kind_word(Kind kind) {
  switch (kind) {
    case Kind::menu: return "menu";
    case Kind::submenu: return "submenu";
    case Kind::text: return "text";
    case Kind::check: return "check";
    case Kind::separator: return "separator";
  }
  return "text";
}

// The inverse of kind_word; unknown words give nothing.
std::optional<Kind> kind_of(std::string_view word) {
  for (Kind k : {Kind::menu, Kind::submenu, Kind::text, Kind::check, Kind::separator}) {
    if (kind_word(k) == word) return k;
  }
  return std::nullopt;
}

// Counts ancestors: an item in a submenu of a top menu has depth 2.
std::size_t depth(const MenuNode& node) {
  std::size_t d = 0;
  for (const MenuNode* p = node.parent; p != nullptr; p = p->parent) ++d;
  return d;
}

// Levels of submenus below the node (bounded by max_nesting, so the recursion is too).
std::size_t height(const MenuNode& node) {
  std::size_t h = 0;
  for (const auto& item : node.items) h = std::max(h, 1 + height(*item));
  return h;
}

// The top of the node's tree, which is what windows show.
const MenuNode& root_of(const MenuNode& node) {
  const MenuNode* n = &node;
  while (n->parent != nullptr) n = n->parent;
  return *n;
}

// Depth-first over the node and its descendants, matching on command numbers.
MenuNode* find_command(MenuNode& node, std::uint32_t command) {
  if (node.command == command) return &node;
  for (const auto& item : node.items) {
    if (MenuNode* found = find_command(*item, command)) return found;
  }
  return nullptr;
}

// Copies the live tree into a plain spec, so the backend never holds the nodes.
MenuItemSpec spec_of(const MenuNode& node) {
  MenuItemSpec spec;
  switch (node.type) {
    case Kind::submenu: spec.kind = MenuItemSpec::Kind::submenu; break;
    case Kind::check: spec.kind = MenuItemSpec::Kind::check; break;
    case Kind::separator: spec.kind = MenuItemSpec::Kind::separator; break;
    // A top menu maps to text here, but menus are never placed inside others, so only submenus and
    // items reach this.
    default: spec.kind = MenuItemSpec::Kind::text; break;
  }
  spec.text = node.text;
  spec.enabled = node.enabled;
  spec.checked = node.checked;
  spec.accelerator = node.accelerator;
  // Set for items with a role; set_accelerator clears the role, so an accelerator the page sets
  // carries no such mark.
  spec.accelerator_shown_only = node.role != Role::none;
  spec.icon = node.icon;
  spec.command = node.command;
  // Recurses through submenus; nesting is bounded by max_nesting.
  for (const auto& item : node.items) spec.items.push_back(spec_of(*item));
  return spec;
}

// The top menu's own node is left out; only its items form the bar or popup.
MenuSpec snapshot(const MenuNode& menu) {
  MenuSpec items;
  for (const auto& item : menu.items) items.push_back(spec_of(*item));
  return items;
}

// Shrinks the image to at most icon_side pixels a side.
std::shared_ptr<const MenuIcon> icon_of(const Image& image) {
  return std::make_shared<const MenuIcon>(
      fit_icon(image.rgba().data(), image.width(), image.height(), icon_side));
}

// Absent keys and JSON null both mean no value; anything other than the literal true or false is
// refused.
base::Result<std::optional<bool>> decode_optional_bool(const CommandCall& call,
                                                       std::string_view key) {
  auto raw = decode_raw(call, call.command, key);
  if (!raw) return raw.error();
  if (!*raw || **raw == "null") return std::optional<bool>{};
  if (**raw == "true") return std::optional<bool>{true};
  if (**raw == "false") return std::optional<bool>{false};
  // Only the first 40 characters of the bad value are quoted.
  return invalid_args(key, call.command, "invalid type: `" + std::string(**raw).substr(0, 40) +
                                             "`, expected a boolean");
}

// Like decode_optional_bool, but absence or null is a missing-key error.
base::Result<bool> decode_bool(const CommandCall& call, std::string_view key) {
  auto value = decode_optional_bool(call, key);
  if (!value) return value.error();
  if (!*value) return missing_key(call.command, key);
  return **value;
}

// `items`: one resource id or an array of them.
base::Result<std::vector<ResourceId>> decode_ids(const CommandCall& call, std::string_view key) {
  // Works on the raw JSON text of the argument.
  auto raw = decode_raw(call, call.command, key);
  if (!raw) return raw.error();
  if (!*raw) return missing_key(call.command, key);
  const std::string text(**raw);
  const auto bad = [&] {
    return invalid_args(key, call.command, "expected a resource id or an array of them");
  };
  // Text not starting with '[' is treated as a single id and decoded as one.
  if (text.empty() || text[0] != '[') {
    auto one = decode_u32(call, call.command, key);
    if (!one) return one.error();
    return std::vector<ResourceId>{*one};
  }
  // Parsing without exceptions: bad JSON yields a value that is not an array and is refused.
  const json list = json::parse(text, nullptr, false);
  if (!list.is_array()) return bad();
  std::vector<ResourceId> ids;
  for (const json& v : list) {
    // Each element must be an unsigned integer fitting 32 bits, like the single-id form.
    if (!v.is_number_unsigned() || v.get<std::uint64_t>() > 0xffffffffu) return bad();
    ids.push_back(v.get<ResourceId>());
  }
  // An empty array yields an empty list.
  return ids;
}

class MenuGroup : public Group {
 public:
  using Group::Group;
  // Commands under this group name are routed to handle.
  std::string_view name() const override { return builtin::menu::group; }

  // Registers chosen as the manager's handler for menu choices, so every chosen item comes through
  // this group.
  base::Result<void> init() override {
    manager_.set_menu_handler(
        [this](NativeWindow& window, std::uint32_t command) { chosen(window, command); });
    return {};
  }

  bool handle(std::string_view command, CommandCall& call) override {
    if (std::find(builtin::menu::commands.begin(), builtin::menu::commands.end(), command) ==
        builtin::menu::commands.end()) {
      // Names not listed for the menu group are not handled here.
      return false;
    }
    // Menus of other systems' application: nothing to do here.
    if (command == "set_as_macos_windows_menu" || command == "set_as_macos_help_menu") {
      // Accepted and answered with null, before the caller's window is even looked up.
      call.reply.resolve("null");
      return true;
    }
    NativeWindow* caller = manager_.find_window(call.webview.window_label);
    // Every menu resource belongs to the calling window's id, found through its label.
    const auto owner = caller ? manager_.window_id(*caller) : std::nullopt;
    if (!owner) {
      call.reply.reject_message("window " + call.webview.window_label + " not found");
      return true;
    }
    // Every command's answer is JSON, serialized once here; errors become rejections.
    auto answer = run(command, call, *owner);
    if (!answer) return reject(call, answer.error());
    // Commands that only change state answer null.
    call.reply.resolve(answer->dump());
    return true;
  }

 private:
  // Dispatches by name; every command after these two first looks up a node by "rid".
  base::Result<json> run(std::string_view command, CommandCall& call, std::uint64_t owner) {
    if (command == "new") return make(call, owner);
    // The default tree is registered under the caller at once; only its top menu gets a resource
    // id here.
    if (command == "create_default") return describe(make_default(), owner);

    auto node = lookup(call, "rid", owner);
    if (!node) return node.error();
    MenuNode& n = **node;

    if (command == "append" || command == "prepend" || command == "insert") {
      // Append inserts at the end and prepend at 0; insert takes a position up to the item count,
      // so in a menu of 3 items, 3 appends and 4 is refused.
      std::size_t position = command == "append" ? n.items.size() : 0;
      if (command == "insert") {
        auto at = decode_u32(call, call.command, "position");
        if (!at) return at.error();
        // On a node that holds no items, past_end answers that instead.
        if (*at > n.items.size()) return past_end("position", call, n, *at);
        position = *at;
      }
      auto added = add_items(call, n, position, owner);
      if (!added.ok()) return added.error();
      // add_items has already refreshed the windows showing this menu.
      return json();
    }
    if (command == "remove") {
      auto item = lookup(call, "item", owner);
      if (!item) return item.error();
      // Only the menu's direct items are searched, by node identity.
      const auto it = std::find(n.items.begin(), n.items.end(), *item);
      if (it == n.items.end()) {
        return invalid_args("item", call.command,
                            "resource id " + std::to_string((*item)->rid) + " is not in menu " +
                                std::to_string(n.rid));
      }
      // The removed item stays a resource the page may add elsewhere.
      detach(n, it);
      return json();
    }
    if (command == "remove_at") {
      auto at = decode_u32(call, call.command, "position");
      if (!at) return at.error();
      if (!n.holds_items() || *at >= n.items.size()) return past_end("position", call, n, *at);
      Node removed = n.items[*at];
      detach(n, n.items.begin() + *at);
      // Answers the removed item with a live id, so the page can still reach it.
      return describe(removed, owner);
    }
    if (command == "items") {
      if (!n.holds_items()) return not_a_menu(call, n);
      json all = json::array();
      // Each item gets a live resource id, registering it under the caller if it has none.
      for (const Node& item : n.items) all.push_back(describe(item, owner));
      return all;
    }
    if (command == "get") {
      if (!n.holds_items()) return not_a_menu(call, n);
      auto id = decode_string(call, call.command, "id");
      if (!id) return id.error();
      // The first match in a depth-first walk; no match answers null.
      const Node found = find_id(n, *id);
      return found ? describe(found, owner) : json();
    }
    // The unnamed parameter of popup leaves the owner unused there.
    if (command == "popup") return popup(call, *node, owner);
    if (command == "set_as_app_menu" || command == "set_as_window_menu") {
      // Only a top-level menu can be a menu bar; submenus and items are refused.
      if (n.type != Kind::menu) {
        return invalid_args("rid", call.command,
                            "resource id " + std::to_string(n.rid) + " is " +
                                std::string(n.kind()) + ", not a menu");
      }
      if (command == "set_as_app_menu") {
        // The app menu is used by every window that has no menu of its own.
        app_menu_ = *node;
      } else {
        NativeWindow* window = target_window(call);
        if (window == nullptr) return window_missing(call);
        // Keyed by window label, so a window's own menu takes the place of the app menu.
        window_menus_[window->label()] = *node;
      }
      // Rebuilds every window's bar, since a new app menu can change many windows.
      show_all();
      return json();
    }
    if (command == "text" || command == "set_text") {
      if (!n.has_text()) return no_such_state(call, n, "text");
      // Getters return before the refresh at the end; only setters fall through to it.
      if (command == "text") return json(n.text);
      auto text = decode_string(call, call.command, "text");
      if (!text) return text.error();
      n.text = std::move(*text);
    } else if (command == "is_enabled" || command == "set_enabled") {
      if (!n.has_text()) return no_such_state(call, n, "enabled state");
      if (command == "is_enabled") return json(n.enabled);
      auto enabled = decode_bool(call, "enabled");
      if (!enabled) return enabled.error();
      n.enabled = *enabled;
    } else if (command == "is_checked" || command == "set_checked") {
      if (n.type != Kind::check) return no_such_state(call, n, "checked state");
      if (command == "is_checked") return json(n.checked);
      auto checked = decode_bool(call, "checked");
      if (!checked) return checked.error();
      n.checked = *checked;
    } else if (command == "set_accelerator") {
      if (n.type != Kind::text && n.type != Kind::check) return no_such_state(call, n, "accelerator");
      auto accelerator = accelerator_arg(call);
      if (!accelerator) return accelerator.error();
      n.accelerator = *accelerator;
      // Clearing the role also makes chosen emit an event for the item instead of doing the
      // built-in action.
      n.role = Role::none;  // an accelerator of the page's own is taken, not only shown
    } else if (command == "set_icon") {
      if (n.type != Kind::text && n.type != Kind::submenu) return no_such_state(call, n, "icon");
      auto icon = icon_arg(call, owner);
      if (!icon) return icon.error();
      n.icon = *icon;
    }
    // Any setter, or any other listed command reaching here, refreshes windows showing this node's
    // tree.
    show(n);
    return json();
  }

  // --- making ----------------------------------------------------------------------------------

  Node make_node(Kind kind) { return std::make_shared<MenuNode>(kind, next_command_++); }

  // Creates a node of the requested kind, text by default, with its optional fields and items.
  base::Result<json> make(CommandCall& call, std::uint64_t owner) {
    auto word = decode_optional_string(call, call.command, "kind");
    if (!word) return word.error();
    // A missing kind means a text item.
    const auto kind = kind_of(word->value_or("text"));
    if (!kind) {
      return invalid_args("kind", call.command,
                          "expected one of menu, submenu, text, check, separator");
    }
    // The node is not a resource until describe, so a refused call leaves nothing for the page to
    // reach.
    Node node = make_node(*kind);
    auto id = decode_optional_string(call, call.command, "id");
    if (!id) return id.error();
    auto text = decode_optional_string(call, call.command, "text");
    if (!text) return text.error();
    auto enabled = decode_optional_bool(call, "enabled");
    if (!enabled) return enabled.error();
    auto checked = decode_optional_bool(call, "checked");
    if (!checked) return checked.error();
    auto accelerator = accelerator_arg(call);
    if (!accelerator) return accelerator.error();
    auto icon = icon_arg(call, owner);
    if (!icon) return icon.error();
    // Fields given to a kind that has no use for them are refused rather than ignored.
    const auto refuse = [&](std::string_view key) {
      return invalid_args(key, call.command,
                          "not an argument of " + std::string(node->kind()));
    };
    if (*text && !node->has_text()) return refuse("text");
    if (*enabled && !node->has_text()) return refuse("enabled");
    if (*checked && *kind != Kind::check) return refuse("checked");
    if (*accelerator && *kind != Kind::text && *kind != Kind::check) return refuse("accelerator");
    if (*icon && *kind != Kind::text && *kind != Kind::submenu) return refuse("icon");
    node->text = text->value_or("");
    node->enabled = enabled->value_or(true);
    node->checked = checked->value_or(false);
    node->accelerator = *accelerator;
    node->icon = *icon;
    // Items are accepted only on menus and submenus; an absent or null "items" adds nothing.
    if (auto raw = decode_raw(call, call.command, "items"); raw && *raw && **raw != "null") {
      if (!node->holds_items()) return refuse("items");
      auto added = add_items(call, *node, 0, owner);
      if (!added.ok()) return added.error();
    }
    // describe registers the node, setting its id to the resource id as text when the page gave
    // none.
    json out = describe(node, owner);
    // A given non-empty id replaces that default, both on the node and in the answer.
    if (*id && !(*id)->empty()) {
      node->id = **id;
      out["id"] = node->id;
    }
    return out;
  }

  // Builds an item of the default menu with an action taken by the shell.
  Node make_item(std::string id, std::string text, Role role,
                 std::optional<std::string_view> keys = std::nullopt) {
    Node item = make_node(Kind::text);
    item->id = std::move(id);
    item->text = std::move(text);
    item->role = role;
    // The key strings passed in are fixed, so parsing is expected to succeed.
    if (keys) item->accelerator = parse_accelerator(*keys).value();
    return item;
  }

  // A menu with File (Close Window, Quit) and Edit (Undo, Redo, a separator, Cut, Copy, Paste,
  // Select All).
  Node make_default() {
    Node menu = make_node(Kind::menu);
    menu->id = "default";
    Node file = make_node(Kind::submenu);
    file->id = "file";
    file->text = "File";
    for (Node item : {make_item("close_window", "Close Window", Role::close_window),
                      make_item("quit", "Quit", Role::quit)}) {
      // Appends in order, each at the current end.
      attach(*file, std::move(item), file->items.size());
    }
    Node edit = make_node(Kind::submenu);
    edit->id = "edit";
    edit->text = "Edit";
    Node separator = make_node(Kind::separator);
    separator->id = "edit_separator";
    for (Node item :
         {make_item("undo", "Undo", Role::undo, "Ctrl+Z"),
          make_item("redo", "Redo", Role::redo, "Ctrl+Shift+Z"), separator,
          make_item("cut", "Cut", Role::cut, "Ctrl+X"), make_item("copy", "Copy", Role::copy, "Ctrl+C"),
          make_item("paste", "Paste", Role::paste, "Ctrl+V"),
          make_item("select_all", "Select All", Role::select_all, "Ctrl+A")}) {
      attach(*edit, std::move(item), edit->items.size());
    }
    // File first, then Edit.
    attach(*menu, std::move(file), 0);
    attach(*menu, std::move(edit), 1);
    return menu;
  }

  // --- arguments -------------------------------------------------------------------------------

  base::Result<Node> lookup(const CommandCall& call, std::string_view key, std::uint64_t owner) {
    // The id must name a menu node owned by the caller's window; a wrong type or owner becomes an
    // argument error on that key.
    auto rid = decode_u32(call, call.command, key);
    if (!rid) return rid.error();
    auto node = manager_.resources().get<MenuNode>(*rid, owner);
    if (!node) return invalid_args(key, call.command, node.error().message);
    return *node;
  }

  // An absent accelerator gives an empty optional, not an error.
  base::Result<std::optional<Accelerator>> accelerator_arg(const CommandCall& call) {
    auto text = decode_optional_string(call, call.command, "accelerator");
    if (!text) return text.error();
    if (!*text) return std::optional<Accelerator>{};
    auto parsed = parse_accelerator(**text);
    // Parsing errors are reported on the "accelerator" key.
    if (!parsed) return invalid_args("accelerator", call.command, parsed.error().message);
    return std::optional<Accelerator>{*parsed};
  }

  base::Result<std::shared_ptr<const MenuIcon>> icon_arg(const CommandCall& call,
                                                         std::uint64_t owner) {
    auto raw = decode_raw(call, call.command, "icon");
    if (!raw) return raw.error();
    // Absent or null means no icon.
    if (!*raw || **raw == "null") return std::shared_ptr<const MenuIcon>{};
    auto rid = decode_u32(call, call.command, "icon");
    if (!rid) return rid.error();
    // The icon comes from an image resource of the same window, shrunk by icon_of.
    auto image = manager_.resources().get<Image>(*rid, owner);
    if (!image) return invalid_args("icon", call.command, image.error().message);
    return icon_of(**image);
  }

  NativeWindow* target_window(const CommandCall& call) {
    auto label = decode_optional_string(call, call.command, "label");
    // An optional "label" names another window; without it the caller's own window is used.
    return manager_.find_window(label && *label ? **label : call.webview.window_label);
  }

  base::Error window_missing(const CommandCall& call) {
    // Decodes the label again, so the message names the same window target_window looked for.
    auto label = decode_optional_string(call, call.command, "label");
    return base::Error{"window " +
                       (label && *label ? **label : call.webview.window_label) + " not found"};
  }

  base::Error past_end(std::string_view key, const CommandCall& call, const MenuNode& n,
                       std::uint32_t at) {
    // On a node without items, the message says so instead of giving a position.
    if (!n.holds_items()) return not_a_menu(call, n);
    return invalid_args(key, call.command,
                        "position " + std::to_string(at) + " is past the end of menu " +
                            std::to_string(n.rid) + " (" + std::to_string(n.items.size()) +
                            " items)");
  }

  // Used wherever a command needs a menu or submenu but got an item.
  base::Error not_a_menu(const CommandCall& call, const MenuNode& n) {
    return invalid_args("rid", call.command,
                        "resource id " + std::to_string(n.rid) + " is " + std::string(n.kind()) +
                            ", which holds no items");
  }

  // For a field the node's kind lacks, such as the checked state of a text item.
  base::Error no_such_state(const CommandCall& call, const MenuNode& n, std::string_view what) {
    return invalid_args("rid", call.command,
                        std::string(n.kind()) + " has no " + std::string(what));
  }

  // --- the tree --------------------------------------------------------------------------------

  // Checks every item before any is added, so that a refused call changes nothing.
  base::Result<void> add_items(const CommandCall& call, MenuNode& menu, std::size_t position,
                               std::uint64_t owner) {
    // Only menus and submenus take items.
    if (!menu.holds_items()) return not_a_menu(call, menu);
    auto ids = decode_ids(call, "items");
    if (!ids) return ids.error();
    std::vector<Node> items;
    for (ResourceId id : *ids) {
      // Each id must be a menu node of the same owner.
      auto item = manager_.resources().get<MenuNode>(id, owner);
      if (!item) return invalid_args("items", call.command, item.error().message);
      const Node& node = *item;
      const std::string which = "resource id " + std::to_string(id);
      // A top menu cannot be placed inside another; submenus are used for nesting.
      if (node->type == Kind::menu) {
        return invalid_args("items", call.command,
                            which + " is a menu, which stands in no other; use a submenu");
      }
      // Refuses items already in any menu and ids listed twice in this call.
      if (node->parent != nullptr || std::find(items.begin(), items.end(), node) != items.end()) {
        return invalid_args("items", call.command, which + " is already in a menu");
      }
      // Walking from the target up to its top, finding the item means adding it would make a
      // cycle.
      for (const MenuNode* p = &menu; p != nullptr; p = p->parent) {
        if (p == node.get()) {
          return invalid_args("items", call.command, which + " would hold itself");
        }
      }
      // For example, adding an item of height 2 to a menu at depth 6 gives 6 + 1 + 2 = 9, over the
      // limit of 8.
      if (depth(menu) + 1 + height(*node) > max_nesting) {
        return invalid_args("items", call.command,
                            which + " would nest submenus more than " +
                                std::to_string(max_nesting) + " deep");
      }
      items.push_back(node);
    }
    // Consecutive positions keep the given order: ids [a, b] at position 1 land at 1 and 2.
    for (Node& item : items) attach(menu, std::move(item), position++);
    // One refresh after all items are placed.
    show(menu);
    return {};
  }

  // The position must be at most the item count; callers check this beforehand.
  static void attach(MenuNode& menu, Node item, std::size_t position) {
    item->parent = &menu;
    menu.items.insert(menu.items.begin() + static_cast<std::ptrdiff_t>(position), std::move(item));
  }

  // Clears the parent before erasing, so the item can be added elsewhere later.
  void detach(MenuNode& menu, std::vector<Node>::iterator it) {
    (*it)->parent = nullptr;
    menu.items.erase(it);
    show(menu);
  }

  // Depth-first, pre-order: a direct item's id is checked before its descendants'.
  static Node find_id(const MenuNode& menu, std::string_view id) {
    for (const Node& item : menu.items) {
      if (item->id == id) return item;
      if (Node found = find_id(*item, id)) return found;
    }
    return nullptr;
  }

  // The item as the page sees it, under a live id of its owner (a new one when its id was closed).
  json describe(const Node& node, std::uint64_t owner) {
    // Checks that the stored id still resolves to this same node under this owner.
    auto held = manager_.resources().get<MenuNode>(node->rid, owner);
    // A node never registered, or whose id was closed or now holds another resource, is registered
    // again under a new id.
    if (node->rid == 0 || !held || *held != node) {
      node->rid = manager_.resources().add(owner, node);
    }
    // The page's id defaults to the resource id as text.
    if (node->id.empty()) node->id = std::to_string(node->rid);
    // The page always sees the resource id, the page's id and the kind word.
    return {{"rid", node->rid}, {"id", node->id}, {"kind", kind_word(node->type)}};
  }

  // --- showing ---------------------------------------------------------------------------------

  Node menu_of(const NativeWindow& window) const {
    // The window's own menu if it has one, else the app menu, which may be empty.
    const auto it = window_menus_.find(window.label());
    return it != window_menus_.end() ? it->second : app_menu_;
  }

  // Every window whose menu bar shows the node's menu gets it anew.
  void show(const MenuNode& node) {
    // Changes anywhere in a tree matter only to windows showing its top menu.
    const MenuNode& root = root_of(node);
    for (NativeWindow* window : manager_.windows()) {
      if (menu_of(*window).get() == &root) {
        // A fresh snapshot for each window shown, handed to the backend by address.
        const MenuSpec items = snapshot(root);
        window->set_menu(&items);
      }
    }
  }

  // Rebuilds the bars of all windows, used after menu bar assignments change.
  void show_all() {
    // Drops menu assignments for windows that no longer exist.
    std::erase_if(window_menus_, [&](const auto& e) { return !manager_.find_window(e.first); });
    for (NativeWindow* window : manager_.windows()) {
      const Node menu = menu_of(*window);
      // Windows with neither their own menu nor an app menu are skipped.
      if (!menu) continue;
      const MenuSpec items = snapshot(*menu);
      window->set_menu(&items);
    }
  }

  // Shows a menu or submenu as a popup, optionally at a point in logical pixels.
  base::Result<json> popup(const CommandCall& call, const Node& menu, std::uint64_t) {
    if (!menu->holds_items()) return not_a_menu(call, *menu);
    std::optional<Point> at;
    auto raw = decode_raw(call, call.command, "at");
    if (!raw) return raw.error();
    if (*raw && **raw != "null") {
      // The "at" value is parsed as its own payload so x and y decode like top-level arguments.
      const Payload position = Payload::from_json(std::string(**raw));
      auto x = decode_number(position, call.command, "x");
      if (!x) return invalid_args("at", call.command, "expected {x, y} in logical pixels");
      auto y = decode_number(position, call.command, "y");
      if (!y) return invalid_args("at", call.command, "expected {x, y} in logical pixels");
      at = Point{*x, *y};
    }
    NativeWindow* window = target_window(call);
    if (window == nullptr) return window_missing(call);
    // Remembered per window so chosen can find items of the popup, not only of the bar.
    popups_[window->label()] = menu;
    // The backend gets a snapshot, so later changes to the tree do not affect this popup.
    window->popup_menu(snapshot(*menu), at);
    return json();
  }

  // Called by the backend with the command number of the chosen item.
  void chosen(NativeWindow& window, std::uint32_t command) {
    MenuNode* item = nullptr;
    // Searches the window's bar menu first, then the last popup shown in it.
    for (const Node& root : {menu_of(window), popup_of(window)}) {
      if (root && (item = find_command(*root, command)) != nullptr) break;
    }
    // Unknown command numbers and disabled items are ignored.
    if (item == nullptr || !item->enabled) return;
    // Items with a role do their built-in action and emit no event.
    switch (item->role) {
      case Role::none: break;
      case Role::close_window: window.close(); return;
      case Role::quit:
        // Quit closes every window the manager knows.
        for (NativeWindow* w : manager_.windows()) w->close();
        return;
      case Role::undo: window.editing_command("undo"); return;
      case Role::redo: window.editing_command("redo"); return;
      case Role::cut: window.editing_command("cut"); return;
      case Role::copy: window.editing_command("copy"); return;
      case Role::paste: window.editing_command("paste"); return;
      // Each editing role passes its command name to the window's web content.
      case Role::select_all: window.editing_command("selectAll"); return;
    }
    // A check item toggles itself before the event, and windows showing it are refreshed.
    if (item->type == Kind::check) {
      item->checked = !item->checked;
      show(*item);
    }
    // The page learns of the choice through the item's page id, as a JSON string.
    manager_.emit(menu_event, json(item->id).dump());
  }

  // The last popup shown in the window, or nothing.
  Node popup_of(const NativeWindow& window) const {
    const auto it = popups_.find(window.label());
    return it != popups_.end() ? it->second : nullptr;
  }

  // Starts at 1 and grows with every node made, so each node's command number is distinct.
  std::uint32_t next_command_ = 1;
  // The menu bar for windows without their own; empty until set_as_app_menu.
  Node app_menu_;
  std::map<std::string, Node, std::less<>> window_menus_;  // by window label
  // Replaced by each new popup in the same window, so only the latest one's items are found.
  std::map<std::string, Node, std::less<>> popups_;        // the last one shown in each window
};

}  // namespace

// The menu group's factory for the manager.
std::unique_ptr<Group> make_menu_group(Manager& manager) {
  return std::make_unique<MenuGroup>(manager);
}

}  // namespace shell::detail
