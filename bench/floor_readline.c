/* The readline floor: the same typed dialogue with GNU readline, for what a key
 * costs a shell's line editor. It shows each screen's lines, asks the twelve
 * questions with readline() on the terminal, and writes the page to
 * wtools/index.htm (so a typed run shows that every key arrived). No history,
 * no field rules, no screen of its own: readline draws the line as it is edited.
 * Input that ends before the twelfth answer exits with 62.
 *
 * readline is a peer library for measuring only: nothing of VELMOR links it.
 */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <readline/readline.h>

#include "floor_texts.h"

int main(void) {
    char* answers[kAnswers];
    for (int i = 0; i < kAnswers; ++i) {
        /* The piece before the question: its screen lines, then the question,
         * which is readline's prompt. */
        const char* const piece = kTranscript[i];
        const char* prompt = piece;
        for (const char* at = piece; (at = strstr(at, "\r\n")) != NULL; at += 2) prompt = at + 2;
        fwrite(piece, 1, (size_t)(prompt - piece), stdout);
        fflush(stdout);
        answers[i] = readline(prompt);
        if (answers[i] == NULL) return 62;
    }
    fputs(kTranscript[kAnswers], stdout);
    fflush(stdout);

    const int fd = open("wtools/index.htm", O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (fd < 0) return 1;
    static char page[sizeof kPage + kAnswers * 1024];
    size_t length = 0;
    for (const unsigned char* t = (const unsigned char*)kPage; *t != 0; ++t) {
        if (*t < 128) {
            page[length++] = (char)*t;
        } else {
            const char* const answer = answers[*t - 128];
            size_t size = strlen(answer);
            if (size > 1023) size = 1023;
            memcpy(page + length, answer, size);
            length += size;
        }
    }
    for (size_t from = 0; from < length;) {
        const ssize_t written = write(fd, page + from, length - from);
        if (written <= 0) return 1;
        from += (size_t)written;
    }
    for (int i = 0; i < kAnswers; ++i) free(answers[i]);
    return close(fd) == 0 ? 0 : 1;
}
