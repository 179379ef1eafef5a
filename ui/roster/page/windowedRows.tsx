// Long student tables laid out only around what their scroll box shows (a
// windowed list), with the header, the column widths, the row stripes and
// the keyboard focus kept as with every row present.
import { defaultRangeExtractor, useVirtualizer, type Range } from '@tanstack/react-virtual';
import { memo, useCallback, useLayoutEffect, useRef, useState, type ReactNode } from 'react';

export interface WindowOptions {
  /** About one row's height before it is measured. */
  estimate: number;
  /**
   * The table scrolls with the page around it (its nearest scrolling
   * ancestor) rather than inside its own box.
   */
  withPage?: boolean;
}

/** The nearest ancestor of `el` that scrolls vertically. */
function scrollingAncestor(el: HTMLElement): HTMLElement {
  for (let p = el.parentElement; p; p = p.parentElement) {
    const { overflowY } = getComputedStyle(p);
    if (overflowY === 'auto' || overflowY === 'scroll') return p;
  }
  return (document.scrollingElement as HTMLElement | null) ?? document.documentElement;
}

/**
 * The rows of `rows` to lay out now. `boxRef` goes on the table's scroll box
 * (or, with `withPage`, on the table's wrapper inside the scrolling page) and
 * `bodyRef` on its tbody; the space of the rows not laid out is kept by a
 * spacer row above and below (`padTop`, `padBottom`), so the scroll bar and
 * the sticky header behave as with every row present. The row that has the
 * keyboard focus (`focusRow`) stays rendered while it is scrolled away, so
 * Tab and Enter keep working from it.
 */
export function useWindowedRows<T>(rows: readonly T[], keyOf: (row: T) => number, { estimate, withPage = false }: WindowOptions) {
  const boxRef = useRef<HTMLDivElement>(null);
  const bodyRef = useRef<HTMLTableSectionElement>(null);
  const scroller = useRef<HTMLElement | null>(null);
  const [listTop, setListTop] = useState(0);
  const focused = useRef<number | null>(null);

  const scrollElement = useCallback(() => {
    const box = boxRef.current;
    if (!box) return null;
    if (!withPage) return box;
    if (!scroller.current || !scroller.current.contains(box)) scroller.current = scrollingAncestor(box);
    return scroller.current;
  }, [withPage]);

  // Where the first row starts within the scrolled content; with the page
  // scrolling, whatever above the table grows or shrinks moves it.
  useLayoutEffect(() => {
    const body = bodyRef.current;
    const el = scrollElement();
    if (!body || !el) return;
    const measure = () => {
      const top = body.getBoundingClientRect().top - el.getBoundingClientRect().top - el.clientTop + el.scrollTop;
      setListTop((old) => (Math.abs(old - top) < 0.5 ? old : top));
    };
    measure();
    if (!withPage) return;
    const observer = new ResizeObserver(measure);
    observer.observe(el);
    for (const child of el.children) observer.observe(child);
    return () => observer.disconnect();
  }, [scrollElement, withPage]);

  const rangeExtractor = useCallback((range: Range) => {
    const indexes = defaultRangeExtractor(range);
    const f = focused.current;
    if (f !== null && f < range.count && !indexes.includes(f)) {
      indexes.push(f);
      indexes.sort((a, b) => a - b);
    }
    return indexes;
  }, []);
  // A new key function would make the list work out every row's place again.
  const getItemKey = useCallback((i: number) => keyOf(rows[i]), [rows, keyOf]);
  const virtualizer = useVirtualizer({
    count: rows.length,
    getScrollElement: scrollElement,
    estimateSize: () => estimate,
    overscan: 10,
    scrollMargin: listTop,
    getItemKey,
    rangeExtractor,
    // Enough rows for a first paint before the scroll box has been measured.
    initialRect: { width: 1200, height: 900 },
  });
  const items = virtualizer.getVirtualItems();
  const total = virtualizer.getTotalSize();
  const padTop = items.length > 0 ? items[0].start - listTop : 0;
  const padBottom = items.length > 0 ? total - (items[items.length - 1].end - listTop) : 0;
  const focusRow = useCallback((index: number | null) => {
    focused.current = index;
  }, []);
  // Stripes go by the row's place among its siblings: a hidden row keeps
  // every row on the stripe it has in the whole list.
  const first = items.length > 0 ? items[0].index : 0;
  const shiftStripes = (first + 1) % 2 !== (padTop > 0 ? 2 : 1) % 2;
  return { boxRef, bodyRef, items, padTop, padBottom, shiftStripes, measure: virtualizer.measureElement, focusRow };
}

/** The room of the rows not laid out. */
export function PadRow({ height, colSpan }: { height: number; colSpan: number }) {
  return (
    <tr className="list-pad" aria-hidden="true">
      <td colSpan={colSpan} style={{ height, padding: 0, border: 0 }} />
    </tr>
  );
}

/** What goes in the spacer rows and the hidden stripe row at the top and bottom of the tbody. */
export function Pads({ list, colSpan, children }: { list: { padTop: number; padBottom: number; shiftStripes: boolean }; colSpan: number; children: ReactNode }) {
  return (
    <>
      {list.padTop > 0 && <PadRow height={list.padTop} colSpan={colSpan} />}
      {list.shiftStripes && <tr className="list-pad" aria-hidden="true" hidden />}
      {children}
      {list.padBottom > 0 && <PadRow height={list.padBottom} colSpan={colSpan} />}
    </>
  );
}

export interface Cell {
  className?: string;
  content: ReactNode;
}

/**
 * Per column, the row whose cell is widest on one line and (when cells may
 * wrap) the one whose longest unbreakable piece is widest: a table's column
 * widths come from these, so with them in hidden rows (`SizerRows`) the
 * columns are as wide as with every row laid out, wherever the list is
 * scrolled. `texts` gives a row's cell texts, `font` the cells' font.
 */
export function widestRows<T>(rows: readonly T[], texts: (row: T) => string[], font: string, wrap = true): T[][] | null {
  if (rows.length === 0) return null;
  const ctx = typeof document !== 'undefined' ? document.createElement('canvas').getContext('2d') : null;
  if (ctx) ctx.font = font;
  const widths = new Map<string, number>();
  const width = (text: string) => {
    let w = widths.get(text);
    if (w === undefined) {
      w = ctx ? ctx.measureText(text).width : text.length;
      widths.set(text, w);
    }
    return w;
  };
  const line: [number, T][] = [];
  const piece: [number, T][] = [];
  for (const row of rows) {
    texts(row).forEach((text, c) => {
      if (!text) {
        line[c] ??= [0, row];
        piece[c] ??= [0, row];
        return;
      }
      const w = width(text);
      if (!line[c] || w > line[c][0]) line[c] = [w, row];
      if (!wrap) return;
      const longest = Math.max(...text.split(/[\s,]+/).map(width));
      if (!piece[c] || longest > piece[c][0]) piece[c] = [longest, row];
    });
  }
  const pick = (best: [number, T][]) => best.map(([, row]) => row);
  return wrap ? [pick(line), pick(piece)] : [pick(line)];
}

const SIZER_CELL = { paddingTop: 0, paddingBottom: 0, borderTop: 0, borderBottom: 0 } as const;
const SIZER_BOX = { height: 0, overflow: 'hidden' } as const;

/**
 * Rows of no height holding each column's widest cells (see widestRows);
 * `cells` gives a row's cells. It renders again only when they change.
 */
export const SizerRows = memo(function SizerRows<T>({ widest, cells }: { widest: T[][] | null; cells: (row: T) => Cell[] }) {
  if (!widest) return null;
  const built = new Map<T, Cell[]>();
  const cellsOf = (row: T) => {
    let made = built.get(row);
    if (!made) {
      made = cells(row);
      built.set(row, made);
    }
    return made;
  };
  return (
    <tfoot className="list-sizer" aria-hidden="true">
      {widest.map((rows, r) => (
        <tr key={r}>
          {rows.map((row, c) => {
            const cell = cellsOf(row)[c];
            return (
              <td key={c} className={cell.className} style={SIZER_CELL}>
                <div style={SIZER_BOX} inert>
                  {cell.content}
                </div>
              </td>
            );
          })}
        </tr>
      ))}
    </tfoot>
  );
}) as <T>(props: { widest: T[][] | null; cells: (row: T) => Cell[] }) => ReactNode;
