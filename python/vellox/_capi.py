"""The C API of libvellox as ctypes sees it: finding the library, and the
prototype of every function the module calls.

Handles (results, forms, objects, values, items, errors) travel as plain
addresses (c_void_p); the module never looks inside them.
"""

import ctypes
import ctypes.util
import os
import sys
import threading

from ctypes import POINTER, c_char_p, c_double, c_int, c_int64, c_size_t
from ctypes import c_uint, c_uint8, c_uint32, c_void_p

# The major version this module is written for: a library of another major
# version may lay out its options or its enums otherwise.
_MAJOR = 1


class Options(ctypes.Structure):
    """vellox_options, field for field as include/vellox/vellox.h has it."""

    _fields_ = [
        ("size", c_size_t),
        ("code_page", c_uint32),
        ("utf8", c_int),
        ("lf", c_int),
        ("marker_size", c_uint),
        ("names_utf8", c_int),
    ]


_size = POINTER(c_size_t)
_int64 = POINTER(c_int64)
_options = POINTER(Options)

# name: (restype, argtypes). Byte buffers go in as c_char_p, which passes
# the buffer of a bytes object as it is, zero bytes included; the size says
# where it ends. Sized strings come back as c_void_p, to be copied with
# their size; the zero-terminated texts of errors and conflicts as c_char_p,
# which ctypes copies into bytes at once.
_PROTOTYPES = {
    "vellox_version": (c_char_p, []),
    "vellox_options_init": (None, [_options]),
    "vellox_system_code_page": (c_uint32, []),
    "vellox_error_class": (c_char_p, [c_void_p]),
    "vellox_error_message": (c_char_p, [c_void_p]),
    "vellox_error_hint": (c_char_p, [c_void_p]),
    "vellox_error_line": (c_size_t, [c_void_p]),
    "vellox_error_column": (c_size_t, [c_void_p]),
    "vellox_error_text": (c_char_p, [c_void_p]),
    "vellox_to_text": (c_void_p, [c_char_p, c_size_t, _options]),
    "vellox_to_binary": (c_void_p, [c_char_p, c_size_t, _options]),
    "vellox_merge": (
        c_void_p,
        [c_char_p, c_size_t, c_char_p, c_size_t, c_char_p, c_size_t, _options],
    ),
    "vellox_svg": (c_void_p, [c_char_p, c_size_t, _options]),
    "vellox_svg_diff": (
        c_void_p, [c_char_p, c_size_t, c_char_p, c_size_t, _options]),
    "vellox_result_ok": (c_int, [c_void_p]),
    "vellox_result_data": (c_void_p, [c_void_p, _size]),
    "vellox_result_get_error": (c_void_p, [c_void_p]),
    "vellox_result_conflict_count": (c_size_t, [c_void_p]),
    "vellox_result_conflict_object": (c_char_p, [c_void_p, c_size_t]),
    "vellox_result_conflict_property": (c_char_p, [c_void_p, c_size_t]),
    "vellox_result_conflict_text": (c_char_p, [c_void_p, c_size_t]),
    "vellox_result_free": (None, [c_void_p]),
    "vellox_notation": (c_int, [c_char_p, c_size_t]),
    "vellox_form_read": (c_void_p, [c_char_p, c_size_t, _options]),
    "vellox_form_ok": (c_int, [c_void_p]),
    "vellox_form_get_error": (c_void_p, [c_void_p]),
    "vellox_form_root": (c_void_p, [c_void_p]),
    "vellox_form_free": (None, [c_void_p]),
    "vellox_object_get_kind": (c_int, [c_void_p]),
    "vellox_object_name": (c_void_p, [c_void_p, _size]),
    "vellox_object_class": (c_void_p, [c_void_p, _size]),
    "vellox_object_position": (c_int, [c_void_p, _int64]),
    "vellox_object_child_count": (c_size_t, [c_void_p]),
    "vellox_object_child": (c_void_p, [c_void_p, c_size_t]),
    "vellox_object_property_count": (c_size_t, [c_void_p]),
    "vellox_object_property_name": (c_void_p, [c_void_p, c_size_t, _size]),
    "vellox_object_property_value": (c_void_p, [c_void_p, c_size_t]),
    "vellox_value_get_kind": (c_int, [c_void_p]),
    "vellox_value_tag": (c_uint8, [c_void_p]),
    "vellox_value_integer": (c_int64, [c_void_p]),
    "vellox_value_number": (c_double, [c_void_p]),
    "vellox_value_number_text": (c_void_p, [c_void_p, _size]),
    "vellox_value_string": (c_void_p, [c_void_p, _size]),
    "vellox_value_identifier": (c_void_p, [c_void_p, _size]),
    "vellox_value_bytes": (c_void_p, [c_void_p, _size]),
    "vellox_value_count": (c_size_t, [c_void_p]),
    "vellox_value_set_member": (c_void_p, [c_void_p, c_size_t, _size]),
    "vellox_value_list_item": (c_void_p, [c_void_p, c_size_t]),
    "vellox_value_collection_item": (c_void_p, [c_void_p, c_size_t]),
    "vellox_item_index": (c_int, [c_void_p, _int64]),
    "vellox_item_property_count": (c_size_t, [c_void_p]),
    "vellox_item_property_name": (c_void_p, [c_void_p, c_size_t, _size]),
    "vellox_item_property_value": (c_void_p, [c_void_p, c_size_t]),
}


def _file_names():
    """The names the shared library has on this system, the versioned one
    first, as CMake names a shared library with a version."""
    if sys.platform == "win32":
        return ["vellox.dll", "libvellox.dll"]
    if sys.platform == "darwin":
        return ["libvellox.%d.dylib" % _MAJOR, "libvellox.dylib"]
    return ["libvellox.so.%d" % _MAJOR, "libvellox.so"]


def _recorded_prefix():
    """The install prefix that the package's build recorded, or None."""
    try:
        from vellox._prefix import PREFIX
    except ImportError:
        return None
    return PREFIX


def _prefix_dirs(prefix):
    # CMake installs a shared library into lib, into lib64 on some systems,
    # into lib/<multiarch> under /usr on Debian, and a DLL into bin.
    dirs = [os.path.join(prefix, "lib")]
    multiarch = getattr(sys.implementation, "_multiarch", None)
    if multiarch:
        dirs.append(os.path.join(prefix, "lib", multiarch))
    dirs.append(os.path.join(prefix, "lib64"))
    if sys.platform == "win32":
        dirs.append(os.path.join(prefix, "bin"))
    return dirs


def candidates():
    """Where the module looks for the library, in order: the reason for each
    place, and the path (or, for the system's search, the name) to load."""
    named = os.environ.get("VELLOX_LIBRARY")
    if named:
        # Named by the caller: that one or none, never a silent other one.
        return [("VELLOX_LIBRARY", named)]
    found = []
    here = os.path.dirname(os.path.abspath(__file__))
    found += [("beside the module", os.path.join(here, n))
              for n in _file_names()]
    prefixes = []
    recorded = _recorded_prefix()
    if recorded:
        prefixes.append(("the recorded install prefix", recorded))
    prefixes += [
        ("sys.prefix", sys.prefix),
        ("/usr/local", "/usr/local"),
        ("/usr", "/usr"),
    ]
    for why, prefix in prefixes:
        for d in _prefix_dirs(prefix):
            found += [(why, os.path.join(d, n)) for n in _file_names()]
    system = ctypes.util.find_library("vellox")
    if system:
        found.append(("the system's library path", system))
    return found


def _load():
    tried = []
    for why, path in candidates():
        # A path of ours is loaded only where it exists, so that the dynamic
        # loader never goes looking elsewhere for a name we made up; the
        # system's own answer and a named library are loaded as given.
        if why not in ("VELLOX_LIBRARY", "the system's library path"):
            if not os.path.exists(path):
                continue
        try:
            lib = ctypes.CDLL(path)
        except OSError as e:
            tried.append("%s (%s): %s" % (path, why, e))
            if why == "VELLOX_LIBRARY":
                break
            continue
        _declare(lib)
        version = lib.vellox_version().decode("ascii")
        if int(version.split(".")[0]) != _MAJOR:
            tried.append("%s (%s): version %s, not %d.x" %
                         (path, why, version, _MAJOR))
            continue
        return lib
    raise OSError(
        "libvellox was not found; set VELLOX_LIBRARY to its file"
        + "".join("\n  " + t for t in tried))


def _declare(lib):
    for name, (restype, argtypes) in _PROTOTYPES.items():
        function = getattr(lib, name)
        function.restype = restype
        function.argtypes = argtypes


_lock = threading.Lock()
_library = None


def lib():
    """The loaded library, loaded on the first call."""
    global _library
    with _lock:
        if _library is None:
            _library = _load()
        return _library


def sized(function, *args):
    """The bytes of a (pointer, size) answer; b"" for a NULL pointer."""
    size = c_size_t(0)
    pointer = function(*args, ctypes.byref(size))
    if not pointer:
        return b""
    return ctypes.string_at(pointer, size.value)


def optional_int(function, handle):
    """An int that the function gives through a pointer, or None."""
    value = c_int64(0)
    if function(handle, ctypes.byref(value)):
        return value.value
    return None
