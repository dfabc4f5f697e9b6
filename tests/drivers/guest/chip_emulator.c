// One USB-serial chip, emulated on the gadget framework's FunctionFS so that the kernel's own
// driver (cp210x, ch341, pl2303) takes it on the far side of dummy_hcd. The chip's UART is a
// pseudo-terminal whose slave the far end opens by FARLINK; its modem inputs are wired back
// from its outputs (CTS from RTS, DSR and DCD from DTR), as on a null-modem loopback.
//
// What the chip holds of its line is written to STATE after every control request, one line
// of words, and every request is added to STATE.log, so that a scenario checks the line as the
// chip runs it. The far end's commands come on STATE.ctl (see commands).
//
//   qev-chip cp2102|ch340|pl2303ta|pl2303g|pl2303h FFS-DIR STATE FARLINK
#define _GNU_SOURCE
#include <endian.h>
#include <errno.h>
#include <fcntl.h>
#include <linux/usb/ch9.h>
#include <linux/usb/functionfs.h>
#include <poll.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

enum chip { CP2102, CH340, PL2303TA, PL2303G, PL2303H };

static enum chip g_chip;
static const char* g_state_path;
static char g_log_path[256];
static int g_master = -1;
static int g_slave = -1;

// The chip's line, guarded by g_lock; g_changed tells the threads that wait on it.
static pthread_mutex_t g_lock = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t g_changed = PTHREAD_COND_INITIALIZER;
static struct {
    uint32_t baud;
    int data;
    const char* parity;
    const char* stop;
    int dtr, rts;
    int rtscts;  // the chip holds its output while CTS is low
    int xonxoff;  // the chip holds its output between the far end's XOFF and XON
    int events;  // cp2102's embedded events: 0xEC escaped on the way in
    uint8_t xon, xoff;
    int cts_dropped;  // the far end holds CTS low
    int stalled;  // the chip takes nothing from the host
    int xoff_seen;
    unsigned requests;
    unsigned status_sent;  // the modem status last sent on the interrupt endpoint, + 1
} g;

// cp2102's flow block as last set (GET_FLOW reads it back), the pl2303 registers.
static uint8_t g_flow[16];
static uint8_t g_regs[256];
static uint8_t g_pl2303_line[7] = {0x80, 0x25, 0, 0, 0, 0, 8};

static void power_on_locked(void) {
    const int cts_dropped = g.cts_dropped, stalled = g.stalled;  // the far end's, not the chip's
    memset(&g, 0, sizeof g);
    g.baud = 9600;
    g.data = 8;
    g.parity = "none";
    g.stop = "1";
    g.xon = 0x11;
    g.xoff = 0x13;
    g.cts_dropped = cts_dropped;
    g.stalled = stalled;
    memset(g_flow, 0, sizeof g_flow);
    memset(g_regs, 0, sizeof g_regs);
    if (g_chip == PL2303G) g_regs[0x0a] = 0x1c;
}

static void fail(const char* what) {
    fprintf(stderr, "qev-chip: %s: %s\n", what, strerror(errno));
    exit(1);
}

static int cts(void) { return g.rts && !g.cts_dropped; }

// Whether the chip sends what the host gave it to the far end now.
static int transmitting(void) { return !g.stalled && !(g.rtscts && !cts()) && !(g.xonxoff && g.xoff_seen); }

static void write_state_locked(void) {
    char tmp[300];
    snprintf(tmp, sizeof tmp, "%s.tmp", g_state_path);
    FILE* f = fopen(tmp, "w");
    if (f == NULL) return;
    fprintf(f,
            "baud=%u data=%d parity=%s stop=%s dtr=%d rts=%d rtscts=%d xonxoff=%d events=%d cts=%d dsr=%d "
            "stalled=%d requests=%u\n",
            g.baud, g.data, g.parity, g.stop, g.dtr, g.rts, g.rtscts, g.xonxoff, g.events, cts(), g.dtr, g.stalled,
            g.requests);
    fclose(f);
    rename(tmp, g_state_path);
}

static void note(const char* format, ...) {
    FILE* f = fopen(g_log_path, "a");
    if (f == NULL) return;
    va_list args;
    va_start(args, format);
    vfprintf(f, format, args);
    va_end(args);
    fputc('\n', f);
    fclose(f);
}

// ---- descriptors --------------------------------------------------------------------------

struct endpoints {
    struct usb_interface_descriptor intf;
    struct usb_endpoint_descriptor_no_audio in, out, irq;
} __attribute__((packed));

static struct endpoints speed(uint16_t bulk, int with_irq) {
    struct endpoints e = {
        .intf = {sizeof e.intf, USB_DT_INTERFACE, 0, 0, with_irq ? 3 : 2, USB_CLASS_VENDOR_SPEC, 0, 0, 1},
        .in = {sizeof e.in, USB_DT_ENDPOINT, 1 | USB_DIR_IN, USB_ENDPOINT_XFER_BULK, htole16(bulk), 0},
        .out = {sizeof e.out, USB_DT_ENDPOINT, 2 | USB_DIR_OUT, USB_ENDPOINT_XFER_BULK, htole16(bulk), 0},
        .irq = {sizeof e.irq, USB_DT_ENDPOINT, 3 | USB_DIR_IN, USB_ENDPOINT_XFER_INT, htole16(10), 4},
    };
    return e;
}

static void write_descriptors(int ep0) {
    // ch341 opens its interrupt endpoint; pl2303's probe fails without one.
    const int with_irq = g_chip != CP2102;
    const size_t each = with_irq ? sizeof(struct endpoints)
                                 : sizeof(struct endpoints) - sizeof(struct usb_endpoint_descriptor_no_audio);
    struct {
        struct usb_functionfs_descs_head_v2 head;
        uint32_t fs_count, hs_count;
        unsigned char body[2 * sizeof(struct endpoints)];
    } __attribute__((packed)) d;
    memset(&d, 0, sizeof d);
    d.head.magic = htole32(FUNCTIONFS_DESCRIPTORS_MAGIC_V2);
    // Without ALL_CTRL_RECIP the requests to the device (all of ch341's, cp2102's part
    // number, pl2303's vendor requests) never reach this program.
    d.head.flags = htole32(FUNCTIONFS_HAS_FS_DESC | FUNCTIONFS_HAS_HS_DESC | FUNCTIONFS_ALL_CTRL_RECIP);
    d.fs_count = d.hs_count = htole32(with_irq ? 4 : 3);
    struct endpoints fs = speed(64, with_irq), hs = speed(512, with_irq);
    memcpy(d.body, &fs, each);
    memcpy(d.body + each, &hs, each);
    const size_t length = sizeof d.head + 8 + 2 * each;
    d.head.length = htole32(length);
    if (write(ep0, &d, length) != (ssize_t)length) fail("descriptors");
    struct {
        struct usb_functionfs_strings_head head;
        uint16_t lang;
        char name[7];
    } __attribute__((packed))
    s = {{htole32(FUNCTIONFS_STRINGS_MAGIC), htole32(sizeof s), htole32(1), htole32(1)}, htole16(0x0409), "serial"};
    if (write(ep0, &s, sizeof s) != sizeof s) fail("strings");
}

// ---- the line as each chip encodes it ------------------------------------------------------

static const char* const kParity[] = {"none", "odd", "even", "mark", "space"};

static uint32_t ch341_rate(uint16_t index) {
    const unsigned ps = index & 3, fact = (index >> 2) & 1, div = 0x100 - (index >> 8);
    const unsigned clk_div = 1u << (12 - 3 * ps - fact);
    return div == 0 ? 0 : 48000000u / (clk_div * div);
}

static void ch341_lcr(uint8_t lcr) {
    g.data = 5 + (lcr & 3);
    g.stop = lcr & 0x04 ? "2" : "1";
    if (!(lcr & 0x08)) g.parity = "none";
    else if (lcr & 0x20) g.parity = lcr & 0x10 ? "space" : "mark";
    else g.parity = lcr & 0x10 ? "even" : "odd";
}

static uint32_t pl2303_rate(const uint8_t* b) {
    if (!(b[3] & 0x80)) return b[0] | b[1] << 8 | b[2] << 16 | (uint32_t)b[3] << 24;
    if (g_chip == PL2303TA) {  // the TA's alternative divisor
        const unsigned mantissa = b[0] | (b[1] & 0x07) << 8, exponent = ((b[1] >> 4) & 0x0e) | (b[2] & 1);
        return mantissa == 0 ? 0 : (384000000u / mantissa) >> exponent;
    }
    const unsigned mantissa = b[0] | (b[1] & 1) << 8, exponent = b[1] >> 1;
    return mantissa == 0 ? 0 : (384000000u / mantissa) >> (2 * exponent);
}

static void pl2303_line(const uint8_t* b) {
    memcpy(g_pl2303_line, b, 7);
    g.baud = pl2303_rate(b);
    g.stop = b[4] == 0 ? "1" : b[4] == 1 ? "1.5" : "2";
    g.parity = b[5] < 5 ? kParity[b[5]] : "?";
    g.data = b[6];
}

static void pl2303_flow(uint8_t value) {
    if (g_chip == PL2303G) {  // register 0x0a, mask 0x1c
        g.rtscts = (value & 0x1c) == 0x18;
        g.xonxoff = (value & 0x1c) == 0x0c;
    } else {  // register 0, mask 0xf0; the H's RTS/CTS is 0x40
        g.rtscts = (value & 0xf0) == (g_chip == PL2303H ? 0x40 : 0x60);
        g.xonxoff = (value & 0xf0) == 0xc0;
    }
}

static void cp2102_flow(const uint8_t* b) {
    memcpy(g_flow, b, 16);
    const uint32_t hs = b[0] | b[1] << 8 | b[2] << 16 | (uint32_t)b[3] << 24;
    const uint32_t repl = b[4] | b[5] << 8 | b[6] << 16 | (uint32_t)b[7] << 24;
    g.dtr = (hs & 3) == 1;
    g.rtscts = (hs & 0x08) != 0;
    // RTS run by the chip's flow control reads as raised: it takes what comes.
    g.rts = ((repl >> 6) & 3) != 0;
    g.xonxoff = (repl & 1) != 0;
}

// ---- control requests ----------------------------------------------------------------------

// The modem inputs and outputs in the form each chip reports them.
static uint8_t cp2102_modem(void) {
    return (g.dtr ? 0x01 : 0) | (g.rts ? 0x02 : 0) | (cts() ? 0x10 : 0) | (g.dtr ? 0xa0 : 0);
}
static uint8_t ch341_status(void) { return (uint8_t) ~((cts() ? 0x01 : 0) | (g.dtr ? 0x0a : 0)); }
static uint8_t pl2303_status(void) { return (cts() ? 0x80 : 0) | (g.dtr ? 0x03 : 0); }

// Answers an IN request into reply (wLength bytes); false stalls it.
static int answer_in(const struct usb_ctrlrequest* r, uint8_t* reply) {
    const uint16_t value = le16toh(r->wValue);
    switch (g_chip) {
        case CP2102:
            if (r->bRequest == 0xff && value == 0x370b) {
                reply[0] = 0x02;  // CP2102; a two-byte answer says it has event mode
                return 1;
            }
            if (r->bRequest == 0x08) reply[0] = cp2102_modem();
            else if (r->bRequest == 0x14) memcpy(reply, g_flow, 16);
            else if (r->bRequest == 0x10) memset(reply, 0, 19);  // nothing waits in the chip
            else if (r->bRequest == 0x1d) {
                const uint32_t b = htole32(g.baud);
                memcpy(reply, &b, 4);
            } else return 0;
            return 1;
        case CH340:
            if (r->bRequest == 0x5f) {
                reply[0] = 0x31;  // from 0x30 the LCR register holds the framing
                return 1;
            }
            if (r->bRequest == 0x95) {
                if (value == 0x0706) {
                    reply[0] = ch341_status();
                    reply[1] = 0xee;
                } else {
                    reply[0] = g_regs[value & 0xff];
                    reply[1] = g_regs[value >> 8];
                }
                return 1;
            }
            return 0;
        case PL2303TA:
        case PL2303G:
        case PL2303H:
            if (r->bRequest == 0x21 && r->bRequestType == 0xa1) {
                memcpy(reply, g_pl2303_line, 7);
                return 1;
            }
            // The TA answers the HX-status read (the H is never asked); the G type has its own
            // read request.
            if ((g_chip != PL2303G && r->bRequest == 0x01) || (g_chip == PL2303G && r->bRequest == 0x81)) {
                reply[0] = g_regs[g_chip != PL2303G ? (value & 0x7f) : (value & 0xff)];
                return 1;
            }
            return 0;
    }
    return 0;
}

static void take_out(const struct usb_ctrlrequest* r, const uint8_t* data) {
    const uint16_t value = le16toh(r->wValue), index = le16toh(r->wIndex);
    switch (g_chip) {
        case CP2102:
            switch (r->bRequest) {
                case 0x03:
                    g.data = (value >> 8) & 0x0f;
                    g.parity = ((value >> 4) & 0x0f) < 5 ? kParity[(value >> 4) & 0x0f] : "?";
                    g.stop = (value & 0x0f) == 0 ? "1" : (value & 0x0f) == 1 ? "1.5" : "2";
                    break;
                case 0x1e:
                    g.baud = data[0] | data[1] << 8 | data[2] << 16 | (uint32_t)data[3] << 24;
                    note("BAUD %u", g.baud);
                    break;
                case 0x07:
                    if (value & 0x100) g.dtr = value & 1;
                    if (value & 0x200) g.rts = (value >> 1) & 1;
                    break;
                case 0x13: cp2102_flow(data); break;
                case 0x19:
                    g.xon = data[4];
                    g.xoff = data[5];
                    break;
                case 0x15: g.events = value != 0; break;
                case 0x00:  // the UART disabled: its event mode with it
                    if (value == 0) g.events = 0;
                    break;
            }
            break;
        case CH340:
            if (r->bRequest == 0x9a) {
                g_regs[value & 0xff] = index & 0xff;
                g_regs[value >> 8] = index >> 8;
                if (value == 0x1312) {
                    g.baud = ch341_rate(index);
                    note("BAUD %u", g.baud);
                } else if (value == 0x2518) {
                    ch341_lcr(index & 0xff);
                }
            } else if (r->bRequest == 0xa4) {
                const uint8_t mcr = (uint8_t)~value;
                g.dtr = (mcr & 0x20) != 0;
                g.rts = (mcr & 0x40) != 0;
            }
            break;
        case PL2303TA:
        case PL2303G:
        case PL2303H:
            if (r->bRequest == 0x20 && r->bRequestType == 0x21) {
                pl2303_line(data);
                note("BAUD %u", g.baud);
            } else if (r->bRequest == 0x22 && r->bRequestType == 0x21) {
                g.dtr = value & 1;
                g.rts = (value >> 1) & 1;
            } else if ((g_chip != PL2303G && r->bRequest == 0x01) || (g_chip == PL2303G && r->bRequest == 0x80)) {
                g_regs[value & 0xff] = (uint8_t)index;
                if ((g_chip != PL2303G && value == 0) || (g_chip == PL2303G && value == 0x0a))
                    pl2303_flow((uint8_t)index);
            }
            break;
    }
}

static void control(int ep0, const struct usb_ctrlrequest* r) {
    const uint16_t length = le16toh(r->wLength);
    uint8_t data[4096] = {0};
    if (length > sizeof data) {
        note("REQ too long %u", length);
        return;
    }
    char hex[3 * 64 + 1] = "";
    if (r->bRequestType & USB_DIR_IN) {
        pthread_mutex_lock(&g_lock);
        const int answered = answer_in(r, data);
        g.requests++;
        write_state_locked();
        pthread_mutex_unlock(&g_lock);
        note("REQ %02x %02x %04x %04x %04x%s", r->bRequestType, r->bRequest, le16toh(r->wValue), le16toh(r->wIndex),
             length, answered ? "" : " stalled");
        // A stall: a read on an IN request. An answer is exactly wLength bytes long: ch341
        // refuses a shorter one.
        if (!answered) {
            if (read(ep0, data, 0) < 0 && errno != EL2HLT) note("stall: %s", strerror(errno));
        } else if (write(ep0, data, length) < 0) {
            note("answer: %s", strerror(errno));
        }
        return;
    }
    if (length > 0 && read(ep0, data, length) != length) {
        note("REQ data: %s", strerror(errno));
        return;
    }
    if (length == 0 && read(ep0, data, 0) < 0) note("status: %s", strerror(errno));
    for (unsigned i = 0; i < length && i < 64; ++i) snprintf(hex + 3 * i, 4, " %02x", data[i]);
    pthread_mutex_lock(&g_lock);
    take_out(r, data);
    g.requests++;
    write_state_locked();
    pthread_cond_broadcast(&g_changed);
    pthread_mutex_unlock(&g_lock);
    note("REQ %02x %02x %04x %04x %04x%s", r->bRequestType, r->bRequest, le16toh(r->wValue), le16toh(r->wIndex), length,
         hex);
}

// ---- data ----------------------------------------------------------------------------------

static char g_dir[200];

static int open_ep(int n, int flags) {
    char path[256];
    snprintf(path, sizeof path, "%s/ep%d", g_dir, n);
    const int fd = open(path, flags | O_CLOEXEC);
    if (fd < 0) fail(path);
    return fd;
}

// The host's bytes to the far end, while the chip transmits. A transfer that fails (the
// device unplugged) is tried again: the endpoint waits until it is enabled once more.
static void* host_to_far(void* unused) {
    (void)unused;
    const int ep = open_ep(2, O_RDONLY);
    unsigned char buf[4096];
    for (;;) {
        pthread_mutex_lock(&g_lock);
        while (!transmitting()) pthread_cond_wait(&g_changed, &g_lock);
        pthread_mutex_unlock(&g_lock);
        const ssize_t n = read(ep, buf, 512);
        if (n <= 0) {
            usleep(20000);
            continue;
        }
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = write(g_master, buf + done, n - done);
            if (w <= 0) break;
            done += w;
        }
    }
    return NULL;
}

// The far end's bytes to the host. Each transfer ends with a short packet, or the host's
// read stays pending; XON and XOFF are the chip's own where it runs XON/XOFF.
static void* far_to_host(void* unused) {
    (void)unused;
    const int ep = open_ep(1, O_WRONLY);
    unsigned char buf[512], out[1024];
    for (;;) {
        const ssize_t n = read(g_master, buf, 255);
        if (n <= 0) {
            usleep(20000);
            continue;
        }
        size_t m = 0;
        pthread_mutex_lock(&g_lock);
        for (ssize_t i = 0; i < n; ++i) {
            if (g.xonxoff && (buf[i] == g.xon || buf[i] == g.xoff)) {
                g.xoff_seen = buf[i] == g.xoff;
                continue;
            }
            out[m++] = buf[i];
            if (g.events && buf[i] == 0xec) out[m++] = 0x00;  // the escape char itself
        }
        pthread_cond_broadcast(&g_changed);
        pthread_mutex_unlock(&g_lock);
        for (size_t done = 0; done < m;) {
            size_t chunk = m - done;
            if (chunk % 64 == 0) chunk--;
            const ssize_t w = write(ep, out + done, chunk);
            if (w < 0) {
                usleep(20000);
                continue;
            }
            done += (size_t)w;
        }
    }
    return NULL;
}

// The modem status on the interrupt endpoint whenever it changed (ch341, pl2303).
static void* modem_status(void* unused) {
    (void)unused;
    const int ep = open_ep(3, O_WRONLY);
    for (;;) {
        uint8_t report[10] = {0};
        size_t size;
        pthread_mutex_lock(&g_lock);
        for (;;) {
            const unsigned now = g_chip == CH340 ? ch341_status() : pl2303_status();
            if (now + 1 != g.status_sent) {
                g.status_sent = now + 1;
                break;
            }
            pthread_cond_wait(&g_changed, &g_lock);
        }
        if (g_chip == CH340) {
            report[0] = 0x08;
            report[2] = ch341_status();
            report[3] = 0xee;
            size = 4;
        } else {
            report[0] = 0xa1;
            report[1] = 0x20;
            report[6] = 2;
            report[8] = pl2303_status();
            size = 10;
        }
        pthread_mutex_unlock(&g_lock);
        if (write(ep, report, size) < 0) {
            pthread_mutex_lock(&g_lock);
            g.status_sent = 0;  // not delivered: sent again once the endpoint is back
            pthread_mutex_unlock(&g_lock);
            usleep(50000);
        }
    }
    return NULL;
}

// The far end's commands, a line each on the FIFO STATE.ctl: "cts 0" and "cts 1" (the far end
// drops or raises the chip's CTS), "stall 1" and "stall 0" (the chip stops taking the host's
// bytes, as a chip whose UART cannot keep up, and takes them again), "flush" (what the far end
// has not read is dropped, for a scenario after one that left it full).
static void* commands(void* path) {
    FILE* in = fopen((const char*)path, "r+");
    if (in == NULL) fail("control FIFO");
    char line[64];
    while (fgets(line, sizeof line, in) != NULL) {
        int on = 0;
        pthread_mutex_lock(&g_lock);
        if (sscanf(line, "cts %d", &on) == 1) g.cts_dropped = !on;
        else if (sscanf(line, "stall %d", &on) == 1) g.stalled = on;
        else if (strncmp(line, "flush", 5) == 0) tcflush(g_slave, TCIOFLUSH);
        write_state_locked();
        pthread_cond_broadcast(&g_changed);
        pthread_mutex_unlock(&g_lock);
    }
    return NULL;
}

int main(int argc, char** argv) {
    if (argc != 5) {
        fprintf(stderr, "usage: qev-chip cp2102|ch340|pl2303ta|pl2303g|pl2303h FFS-DIR STATE FARLINK\n");
        return 2;
    }
    if (!strcmp(argv[1], "cp2102")) g_chip = CP2102;
    else if (!strcmp(argv[1], "ch340")) g_chip = CH340;
    else if (!strcmp(argv[1], "pl2303ta")) g_chip = PL2303TA;
    else if (!strcmp(argv[1], "pl2303g")) g_chip = PL2303G;
    else if (!strcmp(argv[1], "pl2303h")) g_chip = PL2303H;
    else return 2;
    snprintf(g_dir, sizeof g_dir, "%s", argv[2]);
    g_state_path = argv[3];
    snprintf(g_log_path, sizeof g_log_path, "%s.log", argv[3]);
    power_on_locked();

    char control_path[256];
    snprintf(control_path, sizeof control_path, "%s.ctl", argv[3]);
    unlink(control_path);
    if (mkfifo(control_path, 0600) != 0) fail("control FIFO");

    g_master = posix_openpt(O_RDWR | O_NOCTTY);
    if (g_master < 0 || grantpt(g_master) != 0 || unlockpt(g_master) != 0) fail("pty");
    // Held open here, raw, so that the far end's line exists between its opens.
    g_slave = open(ptsname(g_master), O_RDWR | O_NOCTTY);
    struct termios t;
    if (g_slave < 0 || tcgetattr(g_slave, &t) != 0) fail("pty slave");
    cfmakeraw(&t);
    tcsetattr(g_slave, TCSANOW, &t);
    unlink(argv[4]);
    if (symlink(ptsname(g_master), argv[4]) != 0) fail("far link");

    char path[256];
    snprintf(path, sizeof path, "%s/ep0", g_dir);
    const int ep0 = open(path, O_RDWR | O_CLOEXEC);
    if (ep0 < 0) fail(path);
    write_descriptors(ep0);
    pthread_mutex_lock(&g_lock);
    write_state_locked();
    pthread_mutex_unlock(&g_lock);

    pthread_t thread;
    pthread_create(&thread, NULL, host_to_far, NULL);
    pthread_create(&thread, NULL, far_to_host, NULL);
    if (g_chip != CP2102) pthread_create(&thread, NULL, modem_status, NULL);
    pthread_create(&thread, NULL, commands, control_path);
    printf("@@CHIP-READY %s\n", argv[1]);
    fflush(stdout);

    for (;;) {
        struct usb_functionfs_event events[4];
        const ssize_t n = read(ep0, events, sizeof events);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail("ep0");
        }
        for (size_t i = 0; i < (size_t)n / sizeof events[0]; ++i) {
            if (events[i].type == FUNCTIONFS_SETUP) control(ep0, &events[i].u.setup);
            else note("EVENT %d", events[i].type);
            // Configured by a host: the chip as at power-on, as a real one after a replug.
            if (events[i].type == FUNCTIONFS_ENABLE) {
                pthread_mutex_lock(&g_lock);
                power_on_locked();
                write_state_locked();
                pthread_cond_broadcast(&g_changed);
                pthread_mutex_unlock(&g_lock);
            }
        }
    }
}
