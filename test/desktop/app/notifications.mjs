// The notifications python-dbusmock's notification daemon was asked to show, from its log: one
// line per call, "<time> Notify "<app>" <id> "<icon>" "<summary>" "<body>" ...".
import { readFileSync } from "node:fs";

const NOTIFY = /\bNotify "(?:[^"\\]|\\.)*" \d+ "(?:[^"\\]|\\.)*" "((?:[^"\\]|\\.)*)" "((?:[^"\\]|\\.)*)"/;

export function readNotifications(logPath) {
  if (!logPath) return [];
  let text = "";
  try {
    text = readFileSync(logPath, "utf8");
  } catch {
    return [];
  }
  return text.split("\n").flatMap((line) => {
    const m = NOTIFY.exec(line);
    return m ? [{ title: m[1], body: m[2] }] : [];
  });
}
