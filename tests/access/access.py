#!/usr/bin/python3
"""The program as screen-reader, keyboard-only and low-vision users meet it, read through the
accessibility registry (AT-SPI) of the running copy:
  access.py walk                  every page: each control named, bars and graphs with values
  access.py journey HIVE STORE    keyboard only (xdotool key): pages, an option, a wash, About, end
  access.py contrast SHOT [KEEP]  every page: each text at least 4.5:1 against its background;
                                  with KEEP the pages are kept as KEEP-<page>.png
The program runs already, on the private session bus and X server of access.sh."""

import os
import re
import subprocess
import sys
import time

import pyatspi
from PIL import Image

# Pages by the navigation group and item that show them, and a control that only that page has.
PAGES = [
    ("Memory Optimizer", "Memory Optimizer", pyatspi.ROLE_PUSH_BUTTON, "Clean Now"),
    ("Memory Optimizer", "Program Options", pyatspi.ROLE_CHECK_BOX, "Start Brenvik in system tray"),
    ("System", "Process Manager", pyatspi.ROLE_PUSH_BUTTON, "Create New"),
    ("System", "Startup Manager", pyatspi.ROLE_PUSH_BUTTON, "Refresh"),
    ("System", "System Info", pyatspi.ROLE_TEXT, "App Data"),
]
# Controls a user works or a reader must describe; each needs a name.
NAMED_ROLES = {
    pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_TOGGLE_BUTTON, pyatspi.ROLE_CHECK_BOX,
    pyatspi.ROLE_RADIO_BUTTON, pyatspi.ROLE_COMBO_BOX, pyatspi.ROLE_SPIN_BUTTON,
    pyatspi.ROLE_SLIDER, pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY, pyatspi.ROLE_TREE_TABLE,
    pyatspi.ROLE_TABLE, pyatspi.ROLE_TREE, pyatspi.ROLE_LIST, pyatspi.ROLE_PROGRESS_BAR,
    pyatspi.ROLE_CHART, pyatspi.ROLE_PAGE_TAB,
}
LIST_ROLES = {pyatspi.ROLE_TREE_TABLE, pyatspi.ROLE_TREE, pyatspi.ROLE_TABLE, pyatspi.ROLE_LIST}
# White on the navigation captions' green is the design's fixed colour pair.
FIXED_COLOURS = {"Memory Optimizer", "System", "Help"}
HEADER_HEIGHT = 120
FOLDERS = ["App Data", "Cookies", "Desktop", "Favorites", "Fonts", "History", "Cache",
           "Net Places", "Program Files", "Recent", "Send To", "Start menu", "System", "Temp",
           "Templates", "Windows"]

failures = []


def fail(message):
    print("FAIL: " + message, file=sys.stderr)
    failures.append(message)


def eventually(probe, seconds=20.0):
    end = time.monotonic() + seconds
    while True:
        try:
            value = probe()
        except Exception:  # the tree changes under the reader
            value = None
        if value or time.monotonic() > end:
            return value
        time.sleep(0.2)


def window(title="Brenvik"):
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name == "brenvik":
            for child in app:
                if (child is not None and child.name == title and
                        child.getState().contains(pyatspi.STATE_SHOWING)):
                    return child
    return None


def showing(root):
    """Every shown object below root, parents first."""
    for child in root:
        if child is None or not child.getState().contains(pyatspi.STATE_SHOWING):
            continue
        yield child
        yield from showing(child)


def find(root, role, name):
    return next((o for o in showing(root) if o.getRole() == role and o.name == name), None)


def press(obj):
    action = obj.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    action.doAction(names.index("Press") if "Press" in names else 0)


def extents(obj):
    e = obj.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return e.x, e.y, e.width, e.height


def show_page(group, item, role, marker):
    main = eventually(window, 60)
    if main is None:
        sys.exit("FAIL: no window of the program in the registry")
    header = eventually(lambda: find(main, pyatspi.ROLE_PUSH_BUTTON, group))
    if not header.getState().contains(pyatspi.STATE_EXPANDED):
        press(header)
    entry = eventually(lambda: find(main, pyatspi.ROLE_PUSH_BUTTON, item))
    if entry is None:
        sys.exit(f"FAIL: opening the group {group!r} showed no item {item!r}")
    press(entry)
    if not eventually(lambda: find(main, role, marker)):
        sys.exit(f"FAIL: the item {item!r} showed no {marker!r}")
    time.sleep(0.5)  # let the page paint
    return main


def megabytes(text):
    match = re.match(r"([\d.]+) (MB|GB)", text)
    return float(match[1]) * (1024 if match[2] == "GB" else 1)


def value_after(main, panel, caption):
    """The text of the label right of a caption in a group box."""
    box = find(main, pyatspi.ROLE_PANEL, panel)
    labels = [o for o in box if o is not None and o.getRole() == pyatspi.ROLE_LABEL]
    for left, right in zip(labels, labels[1:]):
        if left.name == caption:
            return right.name
    return ""


def check_memory_figures(main):
    bars = {o.name: o for o in showing(main) if o.getRole() == pyatspi.ROLE_PROGRESS_BAR}
    for name in ("Physical Memory Available", "Page File Usage"):
        if name not in bars:
            fail(f"no progress bar named {name!r} on the Memory page")
            return
        value = bars[name].queryValue()
        if (value.minimumValue, value.maximumValue) != (0, 100):
            fail(f"{name!r} ranges {value.minimumValue}..{value.maximumValue}, not 0..100")
    available = bars["Physical Memory Available"].queryValue().currentValue
    total = megabytes(value_after(main, "Memory Usage", "Total:"))
    free = megabytes(value_after(main, "Memory Usage", "Available:"))
    if abs(available - 100 * free / total) > 2:
        fail(f"the available bar says {available} %, the figures {free} of {total} MB")
    used = bars["Page File Usage"].queryValue().currentValue
    if not 0 <= used <= 100:
        fail(f"the page file bar says {used} %")
    for graph in ("Memory Usage History", "CPU Usage"):
        chart = find(main, pyatspi.ROLE_CHART, graph)
        if chart is None:
            fail(f"no chart named {graph!r}")
        elif not re.search(r"\d+ %; scale 0 to \d+", chart.description):
            fail(f"the chart {graph!r} is described as {chart.description!r}")


def walk():
    for group, item, role, marker in PAGES:
        main = show_page(group, item, role, marker)
        for obj in showing(main):
            if obj.getRole() in NAMED_ROLES or obj.getState().contains(pyatspi.STATE_FOCUSABLE):
                if not obj.name.strip() and obj.getRole() != pyatspi.ROLE_TABLE_CELL:
                    fail(f"{item}: a {obj.getRoleName()} at {extents(obj)} has no name")
        if item == "Memory Optimizer":
            check_memory_figures(main)
        if item in ("Process Manager", "Startup Manager"):
            if not any(o.name == item for o in showing(main) if o.getRole() in LIST_ROLES):
                fail(f"the list of the {item} page is not named {item!r}")
        if item == "System Info":
            for folder in FOLDERS:
                if find(main, pyatspi.ROLE_TEXT, folder) is None:
                    fail(f"no folder field named {folder!r}")
                if find(main, pyatspi.ROLE_PUSH_BUTTON, f"Open {folder} folder") is None:
                    fail(f"no button named 'Open {folder} folder'")
    for group in ("Memory Optimizer", "System", "Help"):
        state = find(main, pyatspi.ROLE_PUSH_BUTTON, group).getState()
        if not state.contains(pyatspi.STATE_EXPANDABLE):
            fail(f"the navigation group {group!r} is not expandable")
        if state.contains(pyatspi.STATE_EXPANDED) != (group == "System"):
            fail(f"the navigation group {group!r} tells a wrong expanded state")


# --- keyboard only ------------------------------------------------------------------------------

def key(*keys):
    subprocess.run(["xdotool", "key", "--clearmodifiers", "--delay", "60", *keys], check=True)
    time.sleep(0.25)


def focused(main):
    return next((o for o in showing(main) if o.getState().contains(pyatspi.STATE_FOCUSED)), None)


def tab_to(main, role, name, keys="Tab", limit=80, expandable=False):
    """Presses the key until the named control has the focus."""
    for _ in range(limit):
        now = eventually(lambda: focused(main), 3)
        if (now is not None and now.getRole() == role and now.name == name and
                now.getState().contains(pyatspi.STATE_EXPANDABLE) == expandable):
            return now
        key(keys)
    sys.exit(f"FAIL: {keys} never reached the {pyatspi.Role(role)} {name!r}")


def navigate(main, group, item):
    header = tab_to(main, pyatspi.ROLE_PUSH_BUTTON, group, "shift+Tab", expandable=True)
    if not header.getState().contains(pyatspi.STATE_EXPANDED):
        key("Return")
    for _ in range(6):
        key("Down")
        now = focused(main)
        if (now is not None and now.name == item and
                not now.getState().contains(pyatspi.STATE_EXPANDABLE)):
            key("Return")
            return
    sys.exit(f"FAIL: the arrow keys did not reach {item!r} in {group!r}")


def hive_value(hive, name):
    with open(hive, encoding="latin-1") as text:
        for line in text:
            if line.startswith(f'"{name}"='):
                return line.split("=", 1)[1].strip()
    return None


def window_shown(title):
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{title}$"],
                           capture_output=True, text=True)
    return found.returncode == 0 and found.stdout.strip() != ""


def journey(hive, washes):
    main = eventually(window, 60)
    if main is None or not eventually(lambda: focused(main), 30):
        sys.exit("FAIL: no window of the program with the focus")
    # Every page, with the navigation bar's arrows and Enter.
    for group, item, role, marker in PAGES:
        navigate(main, group, item)
        if not eventually(lambda: find(main, role, marker), 10):
            fail(f"Enter on {item!r} did not show its page")
    # An option ticked and unticked with Space; it is stored at once.
    navigate(main, "Memory Optimizer", "Program Options")
    tab_to(main, pyatspi.ROLE_CHECK_BOX, "Start Brenvik in system tray")
    for expected in ("dword:00000001", "dword:00000000"):
        key("space")
        if not eventually(lambda: hive_value(hive, "LoadBVSystemTray") == expected, 5):
            fail(f"Space left LoadBVSystemTray at {hive_value(hive, 'LoadBVSystemTray')}")
    # The mnemonic of "&Show splash screen at startup" works from anywhere on the page.
    before = hive_value(hive, "ShowSplashOnStartup")
    key("alt+s")
    if not eventually(lambda: hive_value(hive, "ShowSplashOnStartup") not in (None, before), 5):
        fail("Alt+S did not switch the splash option")
    # A small wash: the slider to its minimum, then "Clean Now".
    navigate(main, "Memory Optimizer", "Memory Optimizer")
    tab_to(main, pyatspi.ROLE_SLIDER, "Memory To Free")
    key("Home")
    tab_to(main, pyatspi.ROLE_PUSH_BUTTON, "Clean Now")
    key("space")
    if not eventually(lambda: os.path.exists(washes) and '"stop":"completed"' in open(washes).read(),
                      60):
        fail("Space on \"Clean Now\" ran no wash")
    # The About box opens from the Help group and closes with Escape.
    navigate(main, "Help", "About")
    if not eventually(lambda: window_shown("About Us"), 10):
        fail("Enter on \"About\" showed no About box")
    key("Escape")
    if not eventually(lambda: not window_shown("About Us"), 10):
        fail("Escape did not close the About box")
    # The program ends with Alt+F4 (access.sh checks that it ended and saved its store).
    key("alt+F4")


# --- contrast -----------------------------------------------------------------------------------

def luminance(rgb):
    def linear(c):
        c /= 255
        return c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4
    r, g, b = rgb[:3]
    return 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b)


def contrast(a, b):
    la, lb = luminance(a), luminance(b)
    return (max(la, lb) + 0.05) / (min(la, lb) + 0.05)


def text_contrast(picture, box):
    """The background is the commonest colour of the box; the text is its pixel that stands out
    most from it."""
    region = picture.crop(box)
    colours = region.getcolors(region.width * region.height)
    if not colours:
        return None
    background = max(colours)[1]
    return max(contrast(background, colour) for _, colour in colours), background


def clip(a, b):
    return (max(a[0], b[0]), max(a[1], b[1]), min(a[2], b[2]), min(a[3], b[3]))


def texts(root, room=None, cells=None):
    """Boxes of the shown texts, cut to what their scroll areas show: labels, and the captions of
    check boxes, buttons, tabs, list headers and the first rows of lists."""
    cells = cells if cells is not None else [0]
    for obj in root:
        if obj is None or not obj.getState().contains(pyatspi.STATE_SHOWING):
            continue
        x, y, w, h = extents(obj)
        box = (x, y, x + w, y + h) if room is None else clip(room, (x, y, x + w, y + h))
        if box[2] - box[0] <= 4 or box[3] - box[1] <= 4:
            continue
        role = obj.getRole()
        name = obj.name.strip()
        inset = None
        if role == pyatspi.ROLE_LABEL:
            inset = (0, 0, 0, 0)
        elif role in (pyatspi.ROLE_CHECK_BOX, pyatspi.ROLE_RADIO_BUTTON):
            inset = (h + 2, 0, 0, 0)  # the caption beside the tick box
        elif role == pyatspi.ROLE_PUSH_BUTTON and not (name in FIXED_COLOURS and h == 30):
            inset = (4, 4, 4, 4)  # inside the button's frame
        elif role in (pyatspi.ROLE_PAGE_TAB, pyatspi.ROLE_COLUMN_HEADER,
                      pyatspi.ROLE_PROGRESS_BAR):
            inset = (3, 3, 3, 3)
        elif role == pyatspi.ROLE_TABLE_CELL and cells[0] < 24:
            cells[0] += 1
            inset = (2, 1, 2, 1)
        if inset is not None and name:
            inner = (box[0] + inset[0], box[1] + inset[1], box[2] - inset[2], box[3] - inset[3])
            if inner[2] - inner[0] > 2 and inner[3] - inner[1] > 2:
                yield name, inner
        if role not in (pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_CHECK_BOX):
            yield from texts(obj, box, cells)


def measure(root, where, shot):
    subprocess.run(["import", "-window", "root", shot], check=True)
    picture = Image.open(shot).convert("RGB")
    checked = 0
    # The main window's header is a fixed picture, its buttons parts of it.
    header_bottom = extents(root)[1] + (HEADER_HEIGHT if root.name == "Brenvik" else 0)
    for name, box in texts(root):
        if box[3] <= header_bottom:
            continue
        measured = text_contrast(picture, box)
        if measured is None:
            continue
        checked += 1
        ratio, background = measured
        if ratio < 4.5:
            fail(f"{where}: {name!r} at {box} reads {ratio:.2f}:1 on {background}")
    if checked < 3:
        fail(f"{where}: only {checked} texts found to measure")


def check_contrast(out, keep):
    for group, item, role, marker in PAGES:
        main = show_page(group, item, role, marker)
        measure(main, item, out)
        if keep:  # the page as the window shows it, for the guide's pictures
            x, y, w, h = extents(main)
            page = {"Program Options": "options", "System Info": "system"}.get(
                item, item.split()[0].lower())
            Image.open(out).crop((x, y, x + w, y + h)).save(f"{keep}-{page}.png")
    # The About box, over the main window.
    press(eventually(lambda: find(main, pyatspi.ROLE_PUSH_BUTTON, "Help")))
    about_item = eventually(lambda: find(main, pyatspi.ROLE_PUSH_BUTTON, "About"))
    # The box is modal: the press answers only when it closes.
    pyatspi.setTimeout(1000, 15000)
    try:
        press(about_item)
    except Exception:
        pass
    about = eventually(lambda: window("About Us"), 10)
    if about is None:
        fail("the About item showed no About box")
    else:
        time.sleep(0.5)
        measure(about, "About Us", out)
        key("Escape")


if __name__ == "__main__":
    command = sys.argv[1]
    if command == "walk":
        walk()
    elif command == "journey":
        journey(sys.argv[2], sys.argv[3])
    elif command == "contrast":
        check_contrast(sys.argv[2], sys.argv[3] if len(sys.argv) > 3 else "")
    sys.exit(1 if failures else 0)
