#ifndef VELLOX_VELLOX_H_
#define VELLOX_VELLOX_H_

/*
 * libvellox: binary form files (.dfm) and their text notation, on byte
 * buffers.
 *
 * Every function takes bytes and gives back an object that the library
 * allocated and that the caller releases with the matching _free function.
 * Nothing is thrown across this boundary and nothing is kept between calls:
 * calls on different threads need no lock. A damaged or hostile input gives
 * an error, never a crash, and no call takes more memory than the programs
 * would for the same input.
 *
 * Strings the library returns are pointers into the object they came from,
 * valid until that object is freed. Names and texts are given with their
 * size, since a name of a binary form may hold any byte, a zero included;
 * each is also followed by a zero byte, for callers that know it holds none.
 */

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(_WIN32) && !defined(VELLOX_STATIC)
#ifdef VELLOX_BUILDING_LIBRARY
#define VELLOX_API __declspec(dllexport)
#else
#define VELLOX_API __declspec(dllimport)
#endif
#elif defined(__GNUC__)
#define VELLOX_API __attribute__((visibility("default")))
#else
#define VELLOX_API
#endif

#define VELLOX_VERSION_MAJOR 1
#define VELLOX_VERSION_MINOR 0
#define VELLOX_VERSION_PATCH 0
#define VELLOX_VERSION_STRING "1.0.0"

/* The version of the library that is loaded, "1.0.0". */
VELLOX_API const char *vellox_version(void);

/* ---- Options ---------------------------------------------------------- */

/*
 * Options of a call; NULL stands for the defaults. A caller fills one with
 * vellox_options_init(), which sets size to sizeof(vellox_options) as the
 * caller's header has it, then sets the fields it wants. Fields are only
 * ever added at the end, and the library reads only the first size bytes,
 * so that a program built against an older header keeps working.
 */
typedef struct vellox_options {
  size_t size;
  /* The ANSI code page of 8-bit strings and texts: 874, 932, 936, 949,
     950 or 1250 to 1258; 0 for the system's (vellox_system_code_page()). */
  uint32_t code_page;
  /* vellox_to_text: the text spelled in UTF-8, with a byte-order mark. */
  int utf8;
  /* vellox_to_text: lines ending in LF rather than CR LF. */
  int lf;
  /* vellox_merge: the size of the conflict markers, 1 to 1000; 0 for 7. */
  unsigned marker_size;
  /* vellox_form_read: every name (of an object, a class, a property, an
     identifier, a set member) in UTF-8: as stored where it is well-formed
     UTF-8, else its bytes decoded through the code page as 8-bit strings
     are. Without it, names are their stored bytes. */
  int names_utf8;
} vellox_options;

VELLOX_API void vellox_options_init(vellox_options *options);

/* The code page that a code_page of 0 stands for, found as the programs
   find it: the system's ANSI code page on Windows, the locale's elsewhere. */
VELLOX_API uint32_t vellox_system_code_page(void);

/* ---- Errors ----------------------------------------------------------- */

/* What went wrong, as vellox-convert reports it for the same input. */
typedef struct vellox_error vellox_error;

/* The error's class, "EReadError", "EParserError" and the like. */
VELLOX_API const char *vellox_error_class(const vellox_error *error);
/* Its message, "Stream read error". */
VELLOX_API const char *vellox_error_message(const vellox_error *error);
/* What the program adds to help, or "" where it adds nothing. */
VELLOX_API const char *vellox_error_hint(const vellox_error *error);
/* For a text, the line and column the error names, from 1; else 0. */
VELLOX_API size_t vellox_error_line(const vellox_error *error);
VELLOX_API size_t vellox_error_column(const vellox_error *error);
/* All of it as one line, as the program prints it without its name and
   the file's: "3:7: expected '='" or "Stream read error (EReadError)". */
VELLOX_API const char *vellox_error_text(const vellox_error *error);

/* ---- One-call conversions, the merge and pictures ---------------------- */

/* Bytes, or an error. */
typedef struct vellox_result vellox_result;

/* The text of a binary form; for bytes already in text, what vellox-convert
   gives for them (they come back as they are; with utf8, written again in
   UTF-8 where they compile). */
VELLOX_API vellox_result *vellox_to_text(const void *data, size_t size,
                                         const vellox_options *options);
/* The binary form that a text denotes; for bytes already binary, what
   vellox-convert -b gives for them. */
VELLOX_API vellox_result *vellox_to_binary(const void *data, size_t size,
                                           const vellox_options *options);
/* The merge of ours and theirs, both descended from base, each binary or
   text, as vellox-convert --merge makes it. A merge with conflicts is an
   ok result whose text holds them between markers; only a version that
   cannot be read, or a result that would not read back, is an error. */
VELLOX_API vellox_result *vellox_merge(const void *base, size_t base_size,
                                       const void *ours, size_t ours_size,
                                       const void *theirs, size_t theirs_size,
                                       const vellox_options *options);

/* The picture of a form in either notation as its designer lays it out:
   one SVG document in UTF-8, as vellox-convert --svg draws it, with the
   form's 8-bit strings in the code page of options. */
VELLOX_API vellox_result *vellox_svg(const void *data, size_t size,
                                     const vellox_options *options);
/* The picture of the form new_data with what changed since old_data
   marked, as vellox-convert --svg-diff draws it. The error of a version
   that cannot be read is that version's. */
VELLOX_API vellox_result *vellox_svg_diff(const void *old_data, size_t old_size,
                                          const void *new_data, size_t new_size,
                                          const vellox_options *options);

/* 1 when the result holds bytes, 0 when it holds an error; NULL (no memory
   for a result) is neither, and every accessor takes it as an error. */
VELLOX_API int vellox_result_ok(const vellox_result *result);
/* The bytes, and their count in *size; NULL for an error. */
VELLOX_API const void *vellox_result_data(const vellox_result *result,
                                          size_t *size);
/* The error as one line (vellox_error_text), or NULL for an ok result. */
VELLOX_API const char *vellox_result_error(const vellox_result *result);
/* The error in parts, or NULL for an ok result. */
VELLOX_API const vellox_error *vellox_result_get_error(
    const vellox_result *result);
/* A merge's conflicts, in the order of its text: where each one is (the
   names of the objects from the root, joined by '.') and the property, ""
   for a whole object; and the line the program prints for it, without its
   name and the file's: "conflict in object F.A, property Left". */
VELLOX_API size_t vellox_result_conflict_count(const vellox_result *result);
VELLOX_API const char *vellox_result_conflict_object(
    const vellox_result *result, size_t index);
VELLOX_API const char *vellox_result_conflict_property(
    const vellox_result *result, size_t index);
VELLOX_API const char *vellox_result_conflict_text(
    const vellox_result *result, size_t index);
VELLOX_API void vellox_result_free(vellox_result *result);

/* ---- Which notation ---------------------------------------------------- */

typedef enum vellox_notation_kind {
  /* A resource header of a form (0xFF, type 10), then the form. */
  VELLOX_NOTATION_BINARY = 0,
  /* 0xFF with another resource type: binary, but no form. */
  VELLOX_NOTATION_OTHER_RESOURCE = 1,
  /* "TPF0" with no resource header. */
  VELLOX_NOTATION_HEADERLESS_BINARY = 2,
  /* Anything else that may be a text form. */
  VELLOX_NOTATION_TEXT = 3,
  /* Nothing at all. */
  VELLOX_NOTATION_NEITHER = 4
} vellox_notation_kind;

/* How the programs tell a form's notation from its first bytes. */
VELLOX_API vellox_notation_kind vellox_notation(const void *data, size_t size);

/* ---- A form's tree ----------------------------------------------------- */

typedef struct vellox_form vellox_form;
typedef struct vellox_object vellox_object;
typedef struct vellox_value vellox_value;
typedef struct vellox_item vellox_item;

/* Reads a form in either notation. The tree is read whole: it holds its
   own copy of what it needs, and data may go once the call returns. Never
   NULL but for want of memory; check vellox_form_ok(). */
VELLOX_API vellox_form *vellox_form_read(const void *data, size_t size,
                                         const vellox_options *options);
VELLOX_API int vellox_form_ok(const vellox_form *form);
/* The error, or NULL when the form was read. */
VELLOX_API const vellox_error *vellox_form_get_error(const vellox_form *form);
/* The root object; NULL when the form was not read. */
VELLOX_API const vellox_object *vellox_form_root(const vellox_form *form);
VELLOX_API void vellox_form_free(vellox_form *form);

typedef enum vellox_object_kind {
  VELLOX_OBJECT = 0,    /* "object" */
  VELLOX_INHERITED = 1, /* "inherited" */
  VELLOX_INLINE = 2     /* "inline" */
} vellox_object_kind;

VELLOX_API vellox_object_kind vellox_object_get_kind(
    const vellox_object *object);
/* The name ("" for an object without one) and the class, as stored. */
VELLOX_API const char *vellox_object_name(const vellox_object *object,
                                          size_t *size);
VELLOX_API const char *vellox_object_class(const vellox_object *object,
                                           size_t *size);
/* The child position, "[2]" in the text: 1 and *position set when the
   object has one, else 0. */
VELLOX_API int vellox_object_position(const vellox_object *object,
                                      int64_t *position);
VELLOX_API size_t vellox_object_child_count(const vellox_object *object);
VELLOX_API const vellox_object *vellox_object_child(
    const vellox_object *object, size_t index);
/* The properties in the order they are stored. */
VELLOX_API size_t vellox_object_property_count(const vellox_object *object);
VELLOX_API const char *vellox_object_property_name(
    const vellox_object *object, size_t index, size_t *size);
VELLOX_API const vellox_value *vellox_object_property_value(
    const vellox_object *object, size_t index);

typedef enum vellox_value_kind {
  VELLOX_VALUE_INTEGER = 0,    /* tags 2, 3, 4 and 19 */
  VELLOX_VALUE_EXTENDED = 1,   /* tag 5 */
  VELLOX_VALUE_SINGLE = 2,     /* tag 15 */
  VELLOX_VALUE_CURRENCY = 3,   /* tag 16 */
  VELLOX_VALUE_DATE = 4,       /* tag 17 */
  VELLOX_VALUE_STRING = 5,     /* tags 6, 12, 18 and 20 */
  VELLOX_VALUE_IDENTIFIER = 6, /* tag 7 */
  VELLOX_VALUE_FALSE = 7,      /* tag 8 */
  VELLOX_VALUE_TRUE = 8,       /* tag 9 */
  VELLOX_VALUE_BINARY = 9,     /* tag 10 */
  VELLOX_VALUE_SET = 10,       /* tag 11 */
  VELLOX_VALUE_NIL = 11,       /* tag 13 */
  VELLOX_VALUE_NULL = 12,      /* tag 0 */
  VELLOX_VALUE_LIST = 13,      /* tag 1 */
  VELLOX_VALUE_COLLECTION = 14 /* tag 14 */
} vellox_value_kind;

VELLOX_API vellox_value_kind vellox_value_get_kind(const vellox_value *value);
/* The tag the value is stored with. */
VELLOX_API uint8_t vellox_value_tag(const vellox_value *value);
/* An integer's value; 0 for any other kind. */
VELLOX_API int64_t vellox_value_integer(const vellox_value *value);
/* A number's value as a double (an extended one rounded to it); and its
   text as the conversion writes it, without the letter of its kind
   ("0.547337048607005", "12.5", "3.14159E20"), exact to the digits the
   text shows; for an integer its decimal text. 0 and "" for any other
   kind. */
VELLOX_API double vellox_value_number(const vellox_value *value);
VELLOX_API const char *vellox_value_number_text(const vellox_value *value,
                                                size_t *size);
/* A string's characters in UTF-8, an 8-bit string's bytes decoded through
   the code page; an identifier's name; binary data's bytes. NULL and a size
   of 0 for any other kind. A unit of a wide string that is no character of
   its own (a lone surrogate), and a byte the code page leaves undefined,
   are given as U+FFFD. */
VELLOX_API const char *vellox_value_string(const vellox_value *value,
                                           size_t *size);
VELLOX_API const char *vellox_value_identifier(const vellox_value *value,
                                               size_t *size);
VELLOX_API const void *vellox_value_bytes(const vellox_value *value,
                                          size_t *size);
/* A set's members, a list's values and a collection's items, by index;
   0 for any other kind. */
VELLOX_API size_t vellox_value_count(const vellox_value *value);
VELLOX_API const char *vellox_value_set_member(const vellox_value *value,
                                               size_t index, size_t *size);
VELLOX_API const vellox_value *vellox_value_list_item(
    const vellox_value *value, size_t index);
VELLOX_API const vellox_item *vellox_value_collection_item(
    const vellox_value *value, size_t index);

/* An item of a collection: its index, "item [3]" in the text, where one is
   stored (1 and *index set, else 0), and its properties in stored order. */
VELLOX_API int vellox_item_index(const vellox_item *item, int64_t *index);
VELLOX_API size_t vellox_item_property_count(const vellox_item *item);
VELLOX_API const char *vellox_item_property_name(const vellox_item *item,
                                                 size_t index, size_t *size);
VELLOX_API const vellox_value *vellox_item_property_value(
    const vellox_item *item, size_t index);

#ifdef __cplusplus
}
#endif

#endif /* VELLOX_VELLOX_H_ */
