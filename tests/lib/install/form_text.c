/* form_text: prints the text of a form file, binary or text, as
   vellox-convert does; with -o, the header line of each of its objects. */
#include <stdio.h>
#include <stdlib.h>

#include <vellox/vellox.h>

/* The whole file, or NULL. */
static char *read_file(const char *name, size_t *size) {
  FILE *f = fopen(name, "rb");
  char *data = NULL;
  size_t used = 0;
  size_t room = 0;
  if (f == NULL) return NULL;
  for (;;) {
    /* Room grows from 0 to 4096, then 12288, then 28672 bytes. The first pass allocates before it
       reads, so an empty file gives a buffer and size 0, which main can tell from NULL. */
    if (used == room) {
      char *more = realloc(data, room = room * 2 + 4096);
      if (more == NULL) break;
      data = more;
    }
    used += fread(data + used, 1, room - used, f);
    /* A short count ends the loop. A file of exactly 4096 bytes fills the buffer, so one more
       round grows it and reads 0 bytes. */
    if (used < room) break;
  }
  fclose(f);
  *size = used;
  return data;
}

/* "object OKButton: TButton [2]", indented two blanks a level, and the
   same for each child. */
static void print_objects(const vellox_object *object, int level) {
  /* Indexed by the object's kind, so the order has to follow the values of the kinds. */
  static const char *const keywords[] = {"object", "inherited", "inline"};
  size_t name_size = 0;
  size_t class_size = 0;
  const char *name = vellox_object_name(object, &name_size);
  const char *class_name = vellox_object_class(object, &class_size);
  int64_t position = 0;
  size_t i;
  printf("%*s%s ", 2 * level, "", keywords[vellox_object_get_kind(object)]);
  /* An object without a name prints its class straight after the keyword. Names go out by their
     size, since one may hold a zero byte. */
  if (name_size != 0) {
    fwrite(name, 1, name_size, stdout);
    fputs(": ", stdout);
  }
  fwrite(class_name, 1, class_size, stdout);
  if (vellox_object_position(object, &position)) {
    printf(" [%lld]", (long long)position);
  }
  putchar('\n');
  for (i = 0; i < vellox_object_child_count(object); ++i) {
    print_objects(vellox_object_child(object, i), level + 1);
  }
}

int main(int argc, char **argv) {
  const int objects = argc == 3 && argv[1][0] == '-' && argv[1][1] == 'o';
  const char *file = argv[argc - 1];
  vellox_options options;
  size_t size = 0;
  char *data;
  int status = 0;
  /* objects is 1 or 0, so this asks for three arguments with -o and two without. */
  if (argc != 2 + objects) {
    fputs("usage: form_text [-o] FILE\n", stderr);
    return 2;
  }
  data = read_file(file, &size);
  if (data == NULL) {
    fprintf(stderr, "form_text: %s: cannot be read\n", file);
    return 1;
  }
  /* This fills in the struct, so a field set by hand has to be set after it. */
  vellox_options_init(&options);
  options.code_page = 0; /* the system's, as the programs take it */
  if (objects) {
    vellox_form *form = vellox_form_read(data, size, &options);
    if (vellox_form_ok(form)) {
      print_objects(vellox_form_root(form), 0);
    } else {
      fprintf(stderr, "form_text: %s: %s\n", file,
              vellox_error_text(vellox_form_get_error(form)));
      status = 1;
    }
    /* The root and the error text are reached through the form, so it is freed after they are
       printed. */
    vellox_form_free(form);
  } else {
    vellox_result *text = vellox_to_text(data, size, &options);
    if (vellox_result_ok(text)) {
      size_t text_size = 0;
      const void *bytes = vellox_result_data(text, &text_size);
      fwrite(bytes, 1, text_size, stdout);
    } else {
      fprintf(stderr, "form_text: %s: %s\n", file, vellox_result_error(text));
      status = 1;
    }
    vellox_result_free(text);
  }
  free(data);
  return status;
}
