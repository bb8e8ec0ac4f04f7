/* XMODEM: files to and from the host over serial channel 1.
 *
 *   XMODEM R [du:]name.typ [N]    receive a file (N: checksum instead of CRC)
 *   XMODEM S [du:]name.typ [K]    send a file (K: 1 KB blocks when the
 *                                 receiver asks for CRC)
 *
 * Receiving asks for CRC with 'C' (four times, 3 s apart) and then falls
 * back to checksums with NAK; it takes 128-byte (SOH) and 1 KB (STX) blocks
 * as they come. Sending follows the receiver's choice: 'C' CRC, NAK
 * checksum. A received file is written as it arrives, block by block, and
 * keeps XMODEM's padding of the last block (0x1A). Timeouts count the
 * board's clocks (xmio.s): 1 s is 18432000 clocks. Two CAN from the other
 * side, too many errors, a disk that is full, or a key pressed while
 * waiting for the other side to start ends the transfer; a partly received
 * file is deleted. */
#include "cpm.h"

#define SOH 0x01
#define STX 0x02
#define EOT 0x04
#define ACK 0x06
#define NAK 0x15
#define CAN 0x18
#define CRCSTART 'C'

#define TIMEOUT (-1)
#define SECOND 100 /* turns of PRT1 */
#define MAXERRORS 10

void xmTimerStart(void);
void xmTimerStop(void);
int xmGet(unsigned int ticks);
void xmPut(unsigned char c);

static spec_t filespec;
static fcb_t f;
static unsigned char buf[1024];
static unsigned char useCrc;
static unsigned int crc;
static unsigned char sum;
static unsigned long blocks;

static void update(unsigned char b) {
  unsigned char i;
  sum += b;
  crc ^= (unsigned int)b << 8;
  for (i = 0; i < 8; ++i) crc = (crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1;
}

/* Waits until the line has been quiet for a second. */
static void purge(void) {
  while (xmGet(SECOND) != TIMEOUT) {
  }
}

static void cancel(void) {
  unsigned char i;
  for (i = 0; i < 3; ++i) xmPut(CAN);
}

/* The next byte within `seconds`, or TIMEOUT. */
static int waitSeconds(unsigned char seconds) {
  int c = TIMEOUT;
  while (seconds-- != 0 && (c = xmGet(SECOND)) == TIMEOUT) {
  }
  return c;
}

/* ---- receiving ---- */

/* The block after its first byte (SOH or STX) into buf; its number, or -1
 * when it came broken (timeout, complement or check wrong). */
static int readBlock(unsigned int size) {
  int c, number, complement;
  unsigned int i;
  if ((number = xmGet(SECOND)) == TIMEOUT || (complement = xmGet(SECOND)) == TIMEOUT) return -1;
  crc = 0;
  sum = 0;
  for (i = 0; i < size; ++i) {
    if ((c = xmGet(SECOND)) == TIMEOUT) return -1;
    buf[i] = (unsigned char)c;
    update((unsigned char)c);
  }
  if ((c = xmGet(SECOND)) == TIMEOUT) return -1;
  if (useCrc) {
    int low = xmGet(SECOND);
    if (low == TIMEOUT || (unsigned int)((c << 8) | low) != crc) return -1;
  } else if ((unsigned char)c != sum) {
    return -1;
  }
  if ((unsigned char)(number + complement) != 0xFF) return -1;
  return number;
}

static unsigned char writeBlock(unsigned int size) {
  unsigned int at;
  for (at = 0; at < size; at += 128) {
    bdos(F_DMAOFF, (unsigned int)(buf + at));
    if (bdos(F_WRITE, (unsigned int)&f)) return 0;
  }
  return 1;
}

static unsigned char receive(unsigned char checksum) {
  unsigned char expected = 1, errors = 0, tries;
  int c = TIMEOUT, number;
  useCrc = !checksum;
  for (tries = 0; tries < 10 && c == TIMEOUT; ++tries) {
    if (tries == 4) useCrc = 0;
    xmPut(useCrc ? CRCSTART : NAK);
    c = waitSeconds(3);
    if (keyPressed()) return 0;
  }
  if (c == TIMEOUT) {
    putstr("No sender\r\n");
    return 0;
  }
  for (;;) {
    if (c == EOT) {
      xmPut(ACK);
      return 1;
    }
    if (c == CAN) {
      if (xmGet(SECOND) == CAN) return 0;
    } else if (c == SOH || c == STX) {
      const unsigned int size = c == STX ? 1024 : 128;
      number = readBlock(size);
      if (number < 0) {
        purge();
        ++errors;
        xmPut(NAK);
      } else if ((unsigned char)number == (unsigned char)(expected - 1)) {
        xmPut(ACK); /* our ACK was lost: the block again */
      } else if ((unsigned char)number != expected) {
        cancel();
        putstr("Blocks out of order\r\n");
        return 0;
      } else {
        if (!writeBlock(size)) {
          cancel();
          putstr("Disk full\r\n");
          return 0;
        }
        errors = 0;
        ++expected;
        blocks += size / 128;
        xmPut(ACK);
      }
    } else {
      if (c != TIMEOUT) purge();
      ++errors;
      xmPut(NAK);
    }
    if (errors > MAXERRORS) {
      cancel();
      putstr("Too many errors\r\n");
      return 0;
    }
    c = waitSeconds(10);
  }
}

/* ---- sending ---- */

static unsigned char sendBlock(unsigned char number, const unsigned char* data, unsigned int size) {
  unsigned char tries;
  unsigned int i;
  int c;
  for (tries = 0; tries < MAXERRORS; ++tries) {
    xmPut(size == 1024 ? STX : SOH);
    xmPut(number);
    xmPut((unsigned char)~number);
    crc = 0;
    sum = 0;
    for (i = 0; i < size; ++i) {
      xmPut(data[i]);
      update(data[i]);
    }
    if (useCrc) {
      xmPut((unsigned char)(crc >> 8));
      xmPut((unsigned char)crc);
    } else {
      xmPut(sum);
    }
    c = waitSeconds(10);
    if (c == ACK) return 1;
    if (c == CAN && xmGet(SECOND) == CAN) return 0;
  }
  return 0;
}

static unsigned char send(unsigned char large) {
  unsigned char number = 1, tries;
  unsigned int records, k;
  int c;
  /* The receiver starts: 'C' for CRC, NAK for checksums (a minute). */
  for (tries = 0; tries < 60; ++tries) {
    c = xmGet(SECOND);
    if (c == CRCSTART || c == NAK || c == CAN) break;
    if (keyPressed()) return 0;
  }
  if (c != CRCSTART && c != NAK) {
    putstr("No receiver\r\n");
    return 0;
  }
  useCrc = c == CRCSTART;
  large = large && useCrc;
  for (;;) {
    records = 0;
    while (records < (large ? 8 : 1)) {
      bdos(F_DMAOFF, (unsigned int)(buf + records * 128));
      if (bdos(F_READ, (unsigned int)&f)) break;
      ++records;
    }
    if (records == 0) break;
    if (records == 8 && large) {
      if (!sendBlock(number++, buf, 1024)) return 0;
    } else {
      for (k = 0; k < records; ++k)
        if (!sendBlock(number++, buf + k * 128, 128)) return 0;
    }
    blocks += records;
  }
  /* Every block has been acknowledged. lrzsz's rx flushes its terminal
   * right after it answers the EOT, which on a pseudo-terminal can discard
   * that answer: three EOTs unanswered still end the transfer as done. */
  for (tries = 0; tries < 3; ++tries) {
    xmPut(EOT);
    if (waitSeconds(10) == ACK) return 1;
  }
  putstr("End not confirmed\r\n");
  return 1;
}

static void usage(void) {
  putstr("Usage: XMODEM R [du:]name.typ [N]\r\n       XMODEM S [du:]name.typ [K]\r\n");
}

void main(void) {
  const char* p = skipBlanks(tail());
  const char mode = *p;
  char option = 0;
  unsigned char user = currentUser(), ok;

  if ((mode != 'R' && mode != 'S') || (p[1] != ' ' && p[1] != 0)) {
    usage();
    return;
  }
  p = parseSpec(p + 1, &filespec);
  if (p) {
    p = skipBlanks(p);
    if (*p) option = *p++;
  }
  if (!p || !filespec.hasName || filespec.wild || *skipBlanks(p) || (option && option != (mode == 'R' ? 'N' : 'K'))) {
    usage();
    return;
  }
  specFcb(&filespec, &f);
  useUser(&filespec);
  if (mode == 'R') {
    bdos(F_DELETE, (unsigned int)&f);
    if (bdos(F_MAKE, (unsigned int)&f) == 0xFF) {
      putstr("Directory full\r\n");
      setUser(user);
      return;
    }
  } else if (bdos(F_OPEN, (unsigned int)&f) == 0xFF) {
    putname(filespec.name);
    putstr(" not found\r\n");
    setUser(user);
    return;
  }
  putstr(mode == 'R' ? "Receiving " : "Sending ");
  putname(filespec.name);
  putstr(" on ASCI1\r\n");

  xmTimerStart();
  ok = mode == 'R' ? receive(option == 'N') : send(option == 'K');
  if (!ok) purge();
  xmTimerStop();

  if (mode == 'R') {
    bdos(F_CLOSE, (unsigned int)&f);
    if (!ok) bdos(F_DELETE, (unsigned int)&f);
  }
  setUser(user);
  if (ok) {
    putdec(blocks);
    putstr(" records ");
    putstr(mode == 'R' ? "received\r\n" : "sent\r\n");
  } else {
    putstr("Transfer failed\r\n");
  }
}
