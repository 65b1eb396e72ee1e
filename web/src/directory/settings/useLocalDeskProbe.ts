import { useEffect, useState } from "react";
import { probeLocalDesk } from "../../platform/serviceConfig";

export type LocalDeskStatus = "checking" | "running" | "stopped";

/**
 * Whether the local desk's viewer answers, asked again whenever it is switched on or its URL
 * changes; an answer for an earlier URL or source is dropped.
 */
export function useLocalDeskProbe(enabled: boolean, desktopUrl: string): LocalDeskStatus {
  const [answer, setAnswer] = useState<{ url: string; running: boolean } | null>(null);
  useEffect(() => {
    if (!enabled) return;
    let current = true;
    void probeLocalDesk(desktopUrl).then((running) => {
      if (current) setAnswer({ url: desktopUrl, running });
    });
    return () => {
      current = false;
      setAnswer(null);
    };
  }, [enabled, desktopUrl]);
  if (answer === null || answer.url !== desktopUrl) return "checking";
  return answer.running ? "running" : "stopped";
}
