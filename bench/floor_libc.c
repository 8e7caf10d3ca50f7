/* The libc floor: the least program that does velmor's job for a redirected
 * run, in C with nothing but read, write, open and close. It reads twelve
 * answer lines from standard input and writes the 44-line page to
 * wtools/index.htm in one write: no questions, no screen, no line editor, no
 * field rules, no C++ runtime and no stdio. Built twice, linked dynamically to
 * libc alone and fully static.
 *
 * It reads the answers as velmor reads a redirected standard input: in blocks
 * of 4096 bytes, taken a byte at a time. A line ends at LF, or at CR LF (the CR
 * is not part of it). The characters of a line are taken in groups of sixteen,
 * and a group that would make the answer longer than 255 characters is dropped
 * whole, as velmor takes characters typed ahead; so a line of any length is
 * read to its end, and a long one gives velmor's page. Input that ends before
 * the twelfth line end exits with 62; a page that cannot be written with 1.
 */
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

enum { kAnswers = 12, kAnswerLimit = 255, kGroup = 16, kInputBlock = 4096, kPageLimit = 8192 };

/* The template: the page's bytes, with an answer's mark (128 + its number)
 * where that answer goes. The fixed text is ASCII, so no mark occurs in it. */
#define TITLE "\200"
#define KEYWORD1 "\201"
#define KEYWORD2 "\202"
#define KEYWORD3 "\203"
#define KEYWORD4 "\204"
#define BACKGROUND "\205"
#define TEXT "\206"
#define NEWS "\207"
#define GAMES "\210"
#define LINKS "\211"
#define OTHER "\212"
#define EMAIL "\213"
#define END "\r\n"

/* Each line of the page on a line of its own. */
/* clang-format off */
static const char kTemplate[] =
    "<HTML>" END
    "<HEAD>" END
    "<TITLE>" TITLE "</TITLE>" END
    "<META NAME ='KEYWORDS'CONTENT ='" KEYWORD1 "," KEYWORD2 "," KEYWORD3 "," KEYWORD4 "' >" END
    "</HEAD>" END
    END
    "<BODY BGCOLOR =" BACKGROUND " TEXT =" TEXT " >" END
    "<CENTER>" END
    "<H1>" TITLE "</H1><br>" END
    END
    "<TABLE border = 5 cellspacing = 5 cellpadding = 5 bgcolor = white>" END
    "<tr>" END
    END
    "<td>" END
    "<A HREF ='http://" NEWS "' >NEWS</A>" END
    "</td>" END
    "<td>" END
    "<A HREF ='http://" GAMES "' >GAMES</A>" END
    "</td>" END
    END
    "</tr>" END
    END
    "<tr>" END
    END
    "<td>" END
    "<A HREF ='http://" LINKS "' >LINKS</A>" END
    "</td>" END
    "<td>" END
    "<A HREF ='http://" OTHER "' >OTHER</A>" END
    "</td>" END
    END
    "</tr>" END
    END
    "</table><br>" END
    END
    "</FONT>" END
    "<FONT COLOR = " TEXT " >" END
    "<A HREF ='mailto:" EMAIL "' ><FONT COLOR = " TEXT " > EMAIL ME</A><br>" END
    "</FONT>" END
    END
    "</CENTER>" END
    "This page was made with VELMOR" END
    "</BODY>" END
    "</HTML>" END;
/* clang-format on */

/* The fixed text and the fifteen places of answers, each of them full. */
_Static_assert(sizeof kTemplate - 1 - 15 + 15 * kAnswerLimit <= kPageLimit, "the page fits");

struct Answer {
    size_t length;
    unsigned char text[kAnswerLimit];
};

static struct Answer answers[kAnswers];
static unsigned char input[kInputBlock];
static size_t inputLength, inputPosition;
static unsigned char page[kPageLimit];

/* The next byte of standard input, or -1 at its end (or when it cannot be read). */
static int nextByte(void) {
    if (inputPosition == inputLength) {
        const ssize_t got = read(0, input, sizeof input);
        if (got <= 0) return -1;
        inputLength = (size_t)got;
        inputPosition = 0;
    }
    return input[inputPosition++];
}

static void takeGroup(struct Answer* answer, const unsigned char* group, size_t count) {
    if (answer->length + count > kAnswerLimit) return;
    memcpy(answer->text + answer->length, group, count);
    answer->length += count;
}

/* One line into the answer; 0 when the input ends first. */
static int readAnswer(struct Answer* answer) {
    unsigned char group[kGroup];
    size_t waiting = 0;
    int carriageReturn = 0; /* a CR seen, kept back until the next byte shows whether LF follows */
    for (;;) {
        const int c = nextByte();
        if (c < 0) return 0;
        if (c == '\n') break;
        if (carriageReturn) {
            group[waiting++] = '\r';
            if (waiting == kGroup) {
                takeGroup(answer, group, waiting);
                waiting = 0;
            }
        }
        carriageReturn = c == '\r';
        if (carriageReturn) continue;
        group[waiting++] = (unsigned char)c;
        if (waiting == kGroup) {
            takeGroup(answer, group, waiting);
            waiting = 0;
        }
    }
    takeGroup(answer, group, waiting);
    return 1;
}

int main(void) {
    for (int i = 0; i < kAnswers; ++i)
        if (!readAnswer(&answers[i])) return 62;

    unsigned char* at = page;
    for (const unsigned char* t = (const unsigned char*)kTemplate; *t != 0; ++t) {
        if (*t < 128) {
            *at++ = *t;
        } else {
            const struct Answer* answer = &answers[*t - 128];
            memcpy(at, answer->text, answer->length);
            at += answer->length;
        }
    }

    const int fd = open("wtools/index.htm", O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (fd < 0) return 1;
    for (const unsigned char* from = page; from < at;) {
        const ssize_t written = write(fd, from, (size_t)(at - from));
        if (written <= 0) return 1;
        from += written;
    }
    return close(fd) == 0 ? 0 : 1;
}
