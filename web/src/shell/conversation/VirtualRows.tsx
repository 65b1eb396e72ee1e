// Long conversations mount only the rows in and near the view. Row heights are measured as rows
// mount; a row above the view that changes height moves the scroll position with it, so what is
// being read stays put.
import { useVirtualizer } from "@tanstack/react-virtual";
import { useLayoutEffect, type ReactNode, type RefObject } from "react";
import type { ChatRow } from "../../chat/chatRows";

/** A first guess at a row's height (px) until it is measured. */
export const ESTIMATED_ROW_PX = 88;
const OVERSCAN_ROWS = 6;

export interface VirtualRowsProps {
  rows: readonly ChatRow[];
  /** The scrolling element, once it is mounted. */
  scroller: HTMLDivElement | null;
  /** Whether the reader is at the bottom; the view then stays there as measured heights change. */
  atBottom: RefObject<boolean>;
  renderRow: (index: number) => ReactNode;
}

export function VirtualRows({ rows, scroller, atBottom, renderRow }: VirtualRowsProps) {
  // The virtualizer hands out fresh functions on every render, so nothing here is memoised by hand.
  // eslint-disable-next-line react-hooks/incompatible-library
  const virtualizer = useVirtualizer({
    count: rows.length,
    getScrollElement: () => scroller,
    estimateSize: () => ESTIMATED_ROW_PX,
    getItemKey: (index) => rows[index]?.id ?? index,
    overscan: OVERSCAN_ROWS,
    // A conversation opens at its last rows.
    initialOffset: () => rows.length * ESTIMATED_ROW_PX,
  });
  const total = virtualizer.getTotalSize();
  useLayoutEffect(() => {
    if (scroller && atBottom.current) scroller.scrollTop = scroller.scrollHeight;
  }, [total, scroller, atBottom]);
  const items = virtualizer.getVirtualItems();
  return (
    <div className="relative w-full" style={{ height: total }}>
      <div className="absolute left-0 top-0 flex w-full flex-col" style={{ transform: `translateY(${items[0]?.start ?? 0}px)` }}>
        {items.map((item) => (
          <div key={item.key} data-index={item.index} ref={virtualizer.measureElement} className="flex flex-col pb-1.5">
            {renderRow(item.index)}
          </div>
        ))}
      </div>
    </div>
  );
}
