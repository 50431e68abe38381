/*
 * Sends what the writer produces to standard output, to a new file or over an existing one, after
 * checking that the target is not the input. A null inPath selects createFile and any other
 * replaceFile. A failing call leaves its cause in *reason, which is then wrapped in a message
 * naming the target.
 */
#include "tools/convert/convert_output.h"

#include "durable/file_identity.h"
#include "text/quote_text.h"
#include "tools/common/output_check.h"

#include <cstring>
#include <unistd.h>

int writeConvertOutput(const char* outPath, const char* inPath, const struct stat* input,
                       const FileWriter& writer, const char* what, std::string* reason) {
    if (std::strcmp(outPath, "-") == 0) {
        struct stat st;
        // Standard output has no path for outputIsAnInput to look up, so its open descriptor is
        // compared with the input's stat.
        if (input && fstat(STDOUT_FILENO, &st) == 0 && sameFile(st, *input)) {
            *reason = "standard output is the input file; the input is never written over";
            return 1;
        }
        if (writer.write(STDOUT_FILENO, nullptr, writer.context, reason) == 0) return 0;
        *reason = std::string("cannot write ") + what + " to standard output: " + *reason;
        return 1;
    }
    if (inPath && outputIsAnInput(outPath, &inPath, 1, nullptr) != 0) {
        *reason = quoteText(outPath) + " is the input file; the input is never written over";
        return 1;
    }
    // --new makes a file and never writes over one, even one made meanwhile.
    if (!inPath && createFile(outPath, writer, reason) != 0) {
        *reason = "cannot write " + quoteText(outPath) + ": " + *reason;
        return 1;
    }
    if (!inPath) return 0;
    if (replaceFile(outPath, writer, nullptr, reason) != 0) {
        *reason = "cannot write " + quoteText(outPath) + ": " + *reason;
        return 1;
    }
    return 0;
}
