// convert_output.h - where level-convert's output goes: the one place that
// writes it.
//
// writeConvertOutput(outPath, inPath, input, writer, what, reason)
//   outPath "-" is standard output, written as it comes by writer.write (with
//   a null name); a failure there says "cannot write WHAT to standard output"
//   (what: "the TMX map", say). Any other path is replaced whole or not at all
//   through replaceFile (durable/replace_file.h): the writer fills the
//   temporary, which takes the place of the file at outPath (or of the file a
//   symbolic link there names) with its permission bits. Output is never written over the input:
//   when outPath is the file at inPath (outputIsAnInput, tools/common/output_check.h), or standard
//   output is the file `input` (the input's fstat) describes, nothing is written. inPath and input
//   are null when the output comes from no file (--new); the file is then made through
//   createFile (replace_file.h), which never takes the place of a file of that name, even one
//   that appears while it is written. Returns 0, or 1 with *reason set and any existing file at
//   outPath as it was.
#pragma once

#include "durable/replace_file.h"

#include <string>
#include <sys/stat.h>

int writeConvertOutput(const char* outPath, const char* inPath, const struct stat* input,
                       const FileWriter& writer, const char* what, std::string* reason);
