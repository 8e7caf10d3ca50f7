/* The libc floor: the least program that does velmor's job for a redirected
 * run, in C with libc alone (read, write, open, flock, ftruncate, fdatasync,
 * close, memchr and a folder listing): no screen, no line editor, no field
 * rules, no C++ runtime and no stdio. Built twice, linked dynamically to libc
 * and fully static.
 *
 * It reads the twelve answer lines from standard input and writes the page to
 * wtools/index.htm and velmor's transcript to standard output, byte for byte:
 * the screen lines, each question with its "?" and blank, the bells of the
 * refused groups, the answer and CR LF.
 *
 * Standard input is read in blocks of 64 KiB and each line end is found with
 * memchr. A line ends at LF, at CR, or at CR LF (counted once), as velmor reads
 * redirected input. Its bytes
 * are taken as velmor takes typed characters: in groups of sixteen, the last
 * group of the line what is left, and a group that would make the answer longer
 * than 255 characters is refused whole with a bell. The floor takes every byte
 * as a typed character, as every byte of the answer files measured is (letters,
 * digits, blanks and punctuation); velmor gives the control bytes their editing
 * meanings. Input that ends before the twelfth line end exits with 62.
 *
 * The page is opened as it stands when it exists. When it does not (the first
 * run), wtools is listed for a page whose name differs only in case, as velmor
 * must, and that one is opened, or else the page is created. Either way it is
 * locked (flock, without waiting) before anything cuts it, so that two runs
 * never write one page, and cut only once the answers are in; what was written
 * is synced (fdatasync) before the close, as velmor does for a page on a disk.
 * A page that cannot be locked or written exits with 1.
 */
#define _DEFAULT_SOURCE /* O_CLOEXEC, strcasecmp, flock, fdatasync */
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <strings.h>
#include <sys/file.h>
#include <unistd.h>

enum {
    kAnswerLimit = 255,
    kGroup = 16,
    kInputBlock = 65536,
    kPageLimit = 8192,
    kOutputBlock = 65536,
};

#include "floor_texts.h"

/* The fixed text and the fifteen places of answers, each of them full. */
_Static_assert(sizeof kPage - 1 - 15 + 15 * kAnswerLimit <= kPageLimit, "the page fits");

struct Answer {
    size_t length;
    unsigned char text[kAnswerLimit];
};

static struct Answer answers[kAnswers];
static unsigned char input[kInputBlock];
static size_t inputLength, inputPosition;
static int inputEnded;
/* The last line ended at a CR: an LF right after it is the same line end. */
static int lineFeedEndsNothing;
/* The next LF and the next CR of the block at or after inputPosition, the
 * block's end when the rest of it has none, NULL when not looked for yet; each
 * is looked for again only once the position has passed it, so that every byte
 * is looked at once for each. */
static const unsigned char *nextLineFeed, *nextReturn;
static unsigned char page[kPageLimit];
static unsigned char output[kOutputBlock];
static size_t outputLength;
static int outputFailed;

static void flushOutput(void) {
    for (size_t from = 0; from < outputLength && !outputFailed;) {
        const ssize_t written = write(1, output + from, outputLength - from);
        if (written <= 0) outputFailed = 1;
        from += (size_t)written;
    }
    outputLength = 0;
}

static void putOutput(const void* bytes, size_t count) {
    const unsigned char* from = bytes;
    while (count > 0) {
        if (outputLength == sizeof output) flushOutput();
        size_t piece = sizeof output - outputLength;
        if (piece > count) piece = count;
        memcpy(output + outputLength, from, piece);
        outputLength += piece;
        from += piece;
        count -= piece;
    }
}

/* The bells of `count` refused groups. */
static void putBells(size_t count) {
    while (count > 0) {
        if (outputLength == sizeof output) flushOutput();
        size_t piece = sizeof output - outputLength;
        if (piece > count) piece = count;
        memset(output + outputLength, '\a', piece);
        outputLength += piece;
        count -= piece;
    }
}

/* A group of `size` characters put into the answer: kept, or refused with a bell. */
static void putGroup(struct Answer* answer, size_t size, size_t* bells) {
    if (answer->length + size <= kAnswerLimit) {
        answer->length += size;
    } else {
        ++*bells;
    }
}

/* Takes `count` bytes of the line being read: `pending` bytes of the group in
 * progress wait (staged after the answer's text), `bells` counts the refused
 * groups. A full group goes in once the byte after it comes; the last group of
 * the line goes in at its end. */
static void takeBytes(struct Answer* answer, size_t* pending, size_t* bells,
                      const unsigned char* bytes, size_t count) {
    /* While a full group still fits, group by group. */
    while (count > 0 && answer->length + kGroup <= kAnswerLimit) {
        if (*pending == kGroup) {
            putGroup(answer, kGroup, bells);
            *pending = 0;
            continue;
        }
        size_t piece = kGroup - *pending;
        if (piece > count) piece = count;
        memcpy(answer->text + answer->length + *pending, bytes, piece);
        *pending += piece;
        bytes += piece;
        count -= piece;
    }
    if (count == 0) return;
    /* No full group fits any more: every one that completes is refused, and
     * only the group in progress, the line's last, may still go in. */
    const size_t total = *pending + count;
    const size_t refused = total > kGroup ? (total - 1) / kGroup : 0;
    *bells += refused;
    const size_t left = total - refused * kGroup; /* 1 to 16 */
    const size_t fresh = left < count ? left : count;
    if (answer->length + left <= kAnswerLimit)
        memcpy(answer->text + answer->length + (left - fresh), bytes + count - fresh, fresh);
    *pending = left;
}

/* The next `byte` of the block at or after `from` (the block's end when there
 * is none), looked for again only when `known` lies before `from` or was never
 * looked for. */
static const unsigned char* nextOf(const unsigned char* known, const unsigned char* from,
                                   size_t available, int byte) {
    if (known != NULL && known >= from) return known;
    const unsigned char* const found = memchr(from, byte, available);
    return found != NULL ? found : from + available;
}

/* One line into the answer, its bells and the answer into the transcript; 0
 * when the input ends first. */
static int readAnswer(struct Answer* answer) {
    size_t pending = 0, bells = 0;
    for (;;) {
        if (inputPosition == inputLength) {
            if (inputEnded) return 0;
            const ssize_t got = read(0, input, sizeof input);
            if (got <= 0) {
                inputEnded = 1;
                return 0;
            }
            inputLength = (size_t)got;
            inputPosition = 0;
            nextLineFeed = nextReturn = NULL;
        }
        if (lineFeedEndsNothing) {
            lineFeedEndsNothing = 0;
            if (input[inputPosition] == '\n' && ++inputPosition == inputLength) continue;
        }
        const unsigned char* const from = input + inputPosition;
        const size_t available = inputLength - inputPosition;
        nextLineFeed = nextOf(nextLineFeed, from, available, '\n');
        nextReturn = nextOf(nextReturn, from, available, '\r');
        const unsigned char* const lineEnd = nextReturn < nextLineFeed ? nextReturn : nextLineFeed;
        const size_t count = (size_t)(lineEnd - from);
        if (count > 0) takeBytes(answer, &pending, &bells, from, count);
        inputPosition += count;
        if (count < available) {
            lineFeedEndsNothing = *lineEnd == '\r';
            ++inputPosition;
            break;
        }
    }
    if (pending > 0) putGroup(answer, pending, &bells);
    putBells(bells);
    putOutput(answer->text, answer->length);
    return 1;
}

/* The page file: as it stands, or one whose name differs only in case, or a
 * new one; `created` says which. */
static int openPage(int* created) {
    *created = 0;
    const int fd = open("wtools/index.htm", O_WRONLY | O_CLOEXEC);
    if (fd >= 0 || errno != ENOENT) return fd;
    DIR* const folder = opendir("wtools");
    if (folder == NULL) return -1;
    char path[sizeof "wtools/" + 256] = "wtools/";
    int found = 0;
    for (const struct dirent* entry; !found && (entry = readdir(folder)) != NULL;) {
        if (strcasecmp(entry->d_name, "index.htm") == 0 && strlen(entry->d_name) < 256) {
            strcpy(path + 7, entry->d_name);
            found = 1;
        }
    }
    closedir(folder);
    if (found) return open(path, O_WRONLY | O_CLOEXEC);
    *created = 1;
    return open("wtools/index.htm", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
}

int main(void) {
    int created;
    const int fd = openPage(&created);
    if (fd < 0 || flock(fd, LOCK_EX | LOCK_NB) != 0) return 1;
    for (int i = 0; i < kAnswers; ++i) {
        putOutput(kTranscript[i], strlen(kTranscript[i]));
        if (!readAnswer(&answers[i])) {
            flushOutput();
            return 62;
        }
    }
    putOutput(kTranscript[kAnswers], strlen(kTranscript[kAnswers]));
    flushOutput();

    unsigned char* at = page;
    for (const unsigned char* t = (const unsigned char*)kPage; *t != 0; ++t) {
        if (*t < 128) {
            *at++ = *t;
        } else {
            const struct Answer* answer = &answers[*t - 128];
            memcpy(at, answer->text, answer->length);
            at += answer->length;
        }
    }
    /* A page just created is empty: only an old one is cut. */
    if (!created && ftruncate(fd, 0) != 0) return 1;
    for (const unsigned char* from = page; from < at;) {
        const ssize_t written = write(fd, from, (size_t)(at - from));
        if (written <= 0) return 1;
        from += written;
    }
    if (fdatasync(fd) != 0) return 1;
    return close(fd) == 0 && !outputFailed ? 0 : 1;
}
