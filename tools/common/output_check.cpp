/*
 * Looks up out once, then compares it with the inputs in order through sameFile and stops at the
 * first match; the reason is written only on that match.
 */
#include "tools/common/output_check.h"

#include "durable/file_identity.h"
#include "text/quote_text.h"

#include <sys/stat.h>

int outputIsAnInput(const char* out, const char* const* inputs, int count, std::string* reason) {
    struct stat target;
    if (stat(out, &target) != 0) return 0;
    for (int i = 0; i < count; i++) {
        struct stat input;
        if (stat(inputs[i], &input) != 0) continue;
        if (sameFile(input, target)) {
            if (reason) *reason = quoteText(out) + " is the same file as " + quoteText(inputs[i]);
            return 1;
        }
    }
    return 0;
}
