/* Conway's Game of Life on the console of the Tessaline board.
 *
 * The field is 80 x 22 cells on screen rows 2 to 23 and wraps at its edges.
 * Each generation sends only the cells that changed, each placed with the
 * terminal's direct cursor addressing (ESC Y row column) unless it follows
 * the previous one. Keys: Esc back to the monitor, Space pause and run,
 * N one generation while paused, R a random field, G the glider gun. */
#include "monitor.h"

/* What Esc goes back to, as the key line names it (the CP/M build of this
   program, LIFE.COM, names its own in its monitor.h). */
#ifndef LIFE_QUIT_LABEL
#define LIFE_QUIT_LABEL "monitor"
#endif

#define COLS 80
#define ROWS 22
#define FIELD_TOP 2 /* screen row of the field's first row */
#define ESC "\033"

static unsigned char fieldA[ROWS][COLS];
static unsigned char fieldB[ROWS][COLS];
static unsigned char (*cur)[COLS];
static unsigned char (*nxt)[COLS];
static unsigned int generation;
static unsigned int population;
static unsigned int seed;
static unsigned char paused;
static unsigned char atRow, atCol; /* where the terminal's cursor stands */

/* Gosper's glider gun, as (row, column) pairs. */
static const unsigned char gun[][2] = {
    {5, 1},  {5, 2},  {6, 1},  {6, 2},  {5, 11}, {6, 11}, {7, 11}, {4, 12}, {8, 12}, {3, 13}, {9, 13},
    {3, 14}, {9, 14}, {6, 15}, {4, 16}, {8, 16}, {5, 17}, {6, 17}, {7, 17}, {6, 18}, {3, 21}, {4, 21},
    {5, 21}, {3, 22}, {4, 22}, {5, 22}, {2, 23}, {6, 23}, {1, 25}, {2, 25}, {6, 25}, {7, 25}, {3, 35},
    {4, 35}, {3, 36}, {4, 36}};

static void print(const char *s) {
  while (*s) mon_putc(*s++);
}

static void putnum(unsigned int n) {
  char digits[6];
  unsigned char i = 0;
  do {
    digits[i++] = (char)('0' + n % 10);
    n /= 10;
  } while (n);
  while (i) mon_putc(digits[--i]);
}

/* ESC Y row column, 1-based: the terminal takes 0x20 + row and 0x20 + column. */
static void moveTo(unsigned char row, unsigned char col) {
  mon_putc(0x1B);
  mon_putc('Y');
  mon_putc((char)(0x20 + row));
  mon_putc((char)(0x20 + col));
  atRow = row;
  atCol = col;
}

static unsigned char random(void) {
  seed = seed * 25173u + 13849u;
  return (unsigned char)(seed >> 8);
}

static void clearField(void) {
  unsigned char r, c;
  for (r = 0; r < ROWS; ++r)
    for (c = 0; c < COLS; ++c) cur[r][c] = 0;
}

static void drawFrame(void) {
  print(ESC "[0m\014"); /* default colours, clear, home */
  print(ESC "[1m" ESC "[34mConway's Game of Life" ESC "[0m");
  moveTo(24, 1);
  print(ESC "[7mEsc" ESC "[0m " LIFE_QUIT_LABEL "  " ESC "[7mSpace" ESC "[0m pause/run  " ESC "[7mN" ESC
       "[0m next  " ESC "[7mR" ESC "[0m random  " ESC "[7mG" ESC "[0m glider gun");
}

/* Draws every cell of the current field. */
static void drawField(void) {
  unsigned char r, c;
  print(ESC "[32m");
  population = 0;
  for (r = 0; r < ROWS; ++r) {
    moveTo(FIELD_TOP + r, 1);
    for (c = 0; c < COLS; ++c) {
      if (cur[r][c]) ++population;
      /* The last cell of the screen's last field row is written like any
         other: row 23 is not the bottom row, so nothing scrolls. */
      mon_putc(cur[r][c] ? 'O' : ' ');
    }
  }
}

static void showStatus(void) {
  print(ESC "[0m");
  moveTo(1, 40);
  print("generation ");
  putnum(generation);
  print("  cells ");
  putnum(population);
  if (paused) print("  " ESC "[31mpaused" ESC "[0m");
  mon_putc(0x16); /* erase to the end of the line */
}

static void start(void) {
  generation = 0;
  drawField();
  showStatus();
}

static void newGun(void) {
  unsigned char i;
  clearField();
  for (i = 0; i < sizeof gun / sizeof gun[0]; ++i) cur[gun[i][0] + 2][gun[i][1] + 2] = 1;
  start();
}

static void newRandom(void) {
  unsigned char r, c;
  seed += mon_ticks();
  for (r = 0; r < ROWS; ++r)
    for (c = 0; c < COLS; ++c) cur[r][c] = random() < 64; /* a quarter alive */
  start();
}

/* One generation: computes the next field, sends the cells that changed and
   swaps the fields. */
static void nextGeneration(void) {
  unsigned char r, c, n, alive;
  unsigned char (*t)[COLS];
  print(ESC "[32m");
  population = 0;
  for (r = 0; r < ROWS; ++r) {
    const unsigned char *up = cur[r == 0 ? ROWS - 1 : r - 1];
    const unsigned char *mid = cur[r];
    const unsigned char *down = cur[r == ROWS - 1 ? 0 : r + 1];
    unsigned char *out = nxt[r];
    unsigned char left = COLS - 1;
    for (c = 0; c < COLS; ++c) {
      unsigned char right = c == COLS - 1 ? 0 : c + 1;
      n = up[left] + up[c] + up[right] + mid[left] + mid[right] + down[left] + down[c] + down[right];
      alive = n == 3 || (n == 2 && mid[c]);
      out[c] = alive;
      population += alive;
      if (alive != mid[c]) {
        if (atRow != FIELD_TOP + r || atCol != c + 1) moveTo(FIELD_TOP + r, c + 1);
        mon_putc(alive ? 'O' : ' ');
        ++atCol;
      }
      left = c;
    }
  }
  t = cur;
  cur = nxt;
  nxt = t;
  ++generation;
  showStatus();
}

void main(void) {
  char k;
  cur = fieldA;
  nxt = fieldB;
  seed = mon_ticks();
  drawFrame();
  newGun();
  for (;;) {
    k = mon_key();
    if (k >= 'a' && k <= 'z') k -= 0x20;
    if (k == 0x1B) break;
    if (k == ' ') {
      paused = !paused;
      showStatus();
    } else if (k == 'N') {
      paused = 1;
      nextGeneration();
    } else if (k == 'R') {
      newRandom();
    } else if (k == 'G') {
      newGun();
    }
    if (!paused) nextGeneration();
  }
  print(ESC "[0m\014"); /* leave a clean screen to the monitor */
}
