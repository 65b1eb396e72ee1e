// A dialog's chosen option ids, toggled one at a time.
import { useCallback, useState } from "react";

export function useSelection(): { selected: ReadonlySet<string>; toggle: (id: string) => void } {
  const [selected, setSelected] = useState<ReadonlySet<string>>(() => new Set());
  const toggle = useCallback((id: string) => {
    setSelected((current) => {
      const next = new Set(current);
      if (!next.delete(id)) next.add(id);
      return next;
    });
  }, []);
  return { selected, toggle };
}
