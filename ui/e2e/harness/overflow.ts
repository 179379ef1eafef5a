/**
 * Layout walk: does any text on the page run outside its card, get cut by a
 * box that hides overflow, or run out of the window? And does any text run
 * straight into a link without the space a sentence needs?
 *
 *   const faults = await layoutFaults(app.driver);
 *   expect(faults).toEqual([]);
 *
 * Every visible text node is measured by the rectangles of its lines (a
 * range's client rects) and compared, going up its ancestors, with
 * - every box that hides overflow (hidden or clip) up to the first box that
 *   scrolls in that direction: text outside it is cut off;
 * - its card (class "card" or "…-card", or a dialog): text outside the card's
 *   border box is drawn over the border or beyond it;
 * - the window, when nothing between the text and the page scrolls in that
 *   direction (sideways always; up and down for fixed layers such as dialogs);
 * - the box it scrolls in sideways: a line of text wider than that box can
 *   only be read by scrolling (a sentence that does not wrap).
 * Boxes placed absolutely are clipped only by positioned ancestors, fixed ones
 * by none.
 * A box that ends its text with an ellipsis on purpose is left alone, and so
 * is text inside a box of no size that hides its overflow (shown nowhere).
 * Tolerance: 1 px.
 */
import type { WebDriver } from 'selenium-webdriver';

export interface LayoutFault {
  /** card, clip, window, scroll-line or link-space */
  kind: string;
  /** The first characters of the text. */
  text: string;
  /** How far it runs out, px. */
  by: number;
  /** Where: the element's tag, id and classes, and its card's. */
  at: string;
}

const WALK = `
  const tolerance = 1;
  const vw = document.documentElement.clientWidth;
  const vh = document.documentElement.clientHeight;
  const faults = [];
  const describe = (el) => el ? el.tagName.toLowerCase() + (el.id ? '#' + el.id : '') +
    [...el.classList].map((c) => '.' + c).join('') : '';
  const isCard = (el) => [...el.classList].some((c) => c === 'card' || /-card$/.test(c) || c === 'modal') ||
    el.getAttribute('role') === 'dialog';
  const styles = new Map();
  const style = (el) => {
    let s = styles.get(el);
    if (!s) { s = getComputedStyle(el); styles.set(el, s); }
    return s;
  };
  const scrolls = (v) => v === 'auto' || v === 'scroll';
  const hides = (v) => v === 'hidden' || v === 'clip';
  const range = document.createRange();
  const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
  const seen = new Set();
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    if (!/\\S/.test(node.data)) continue;
    const el = node.parentElement;
    if (!el || el.closest('script, style, noscript, option, select, textarea, title, .sr-only')) continue;
    if (el.getClientRects().length === 0 || style(el).visibility === 'hidden') continue;
    range.selectNodeContents(node);
    const rects = [...range.getClientRects()].filter((r) => r.width > 0.5 && r.height > 0.5);
    if (rects.length === 0) continue;
    const text = node.data.trim().slice(0, 40);
    const report = (kind, by, box) => {
      const key = kind + '|' + text + '|' + describe(box);
      if (seen.has(key)) return;
      seen.add(key);
      faults.push({ kind, text, by: Math.round(by), at: describe(el) + ' in ' + describe(box) });
    };
    // A box of no size that hides its overflow shows nothing on purpose (a sizer row).
    let shut = false;
    for (let a = el; a && a !== document.body && !shut; a = a.parentElement) {
      const s = style(a);
      if ((hides(s.overflowX) || hides(s.overflowY)) && (a.clientHeight === 0 || a.clientWidth === 0)) shut = true;
    }
    if (shut) continue;
    let openX = true, openY = true, fixed = false, card = null, ellipsis = false, scrollLine = false;
    // An absolutely placed box is clipped only by its positioned ancestors; a fixed one by none.
    let escapes = false;
    for (let a = el; a && a !== document.documentElement; a = a.parentElement) {
      const s = style(a);
      if (a !== el && escapes && s.position !== 'static') escapes = false;
      if (s.textOverflow === 'ellipsis' && (hides(s.overflowX) || hides(s.overflow))) ellipsis = true;
      const box = a.getBoundingClientRect();
      if (!ellipsis && !fixed && !escapes) {
        for (const r of rects) {
          if (openX && hides(s.overflowX) && a !== el.ownerDocument.body) {
            const by = Math.max(box.left - r.left, r.right - box.right);
            if (by > tolerance) report('clip', by, a);
          }
          if (openY && hides(s.overflowY) && a !== el.ownerDocument.body) {
            const by = Math.max(box.top - r.top, r.bottom - box.bottom);
            if (by > tolerance) report('clip', by, a);
          }
        }
      }
      if (!card && openX && openY && isCard(a)) {
        card = a;
        for (const r of rects) {
          const by = Math.max(box.left - r.left, r.right - box.right, box.top - r.top, r.bottom - box.bottom);
          if (by > tolerance) report('card', by, a);
        }
      }
      if (scrolls(s.overflowX) && openX) {
        openX = false;
        // A sentence is read without scrolling: no line of text is wider than the box it scrolls in.
        if (!scrollLine && !fixed && !escapes && rects.some((r) => r.width > a.clientWidth + tolerance)) {
          scrollLine = true;
          report('scroll-line', Math.max(...rects.map((r) => r.width)) - a.clientWidth, a);
        }
      }
      if (scrolls(s.overflowY)) openY = false;
      if (s.position === 'fixed') fixed = true;
      if (s.position === 'absolute' && !fixed) escapes = true;
    }
    for (const r of rects) {
      if (openX) {
        const by = Math.max(-r.left, r.right - vw);
        if (by > tolerance) report('window', by, document.body);
      }
      if (openY && fixed) {
        const by = Math.max(-r.top, r.bottom - vh);
        if (by > tolerance) report('window', by, document.body);
      }
    }
  }
  // Text that runs straight into a link ("바뀌었으면1단계"): a word character right before it.
  for (const link of document.querySelectorAll('a[href], .link-btn')) {
    if (link.getClientRects().length === 0) continue;
    const before = link.previousSibling;
    if (before && before.nodeType === Node.TEXT_NODE && /[가-힣A-Za-z0-9]$/.test(before.data) && /^[가-힣A-Za-z0-9]/.test(link.textContent.trim())) {
      faults.push({ kind: 'link-space', text: before.data.trim().slice(-20) + '|' + link.textContent.trim().slice(0, 20), by: 0, at: describe(link.parentElement) });
    }
  }
  return faults;
`;

/** The layout faults of what the window shows now. */
export async function layoutFaults(driver: WebDriver): Promise<LayoutFault[]> {
  return driver.executeScript<LayoutFault[]>(WALK);
}
