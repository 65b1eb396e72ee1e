// A test-only mount of the attachment views: each attachment is shown as the message list shows
// it (an image through ChatAttachmentImage, anything else through ChatAttachmentFile).
import { createElement } from "react";
import { createRoot } from "react-dom/client";
import type { MediaAttachment } from "../../src/chat/events";
import { ChatAttachmentFile, ChatAttachmentImage, isImageAttachment } from "../../src/chat/media";

export function mountMediaProbe(attachments: MediaAttachment[], tenantUrl: string | null): void {
  const host = document.createElement("div");
  host.dataset.testid = "media-probe";
  document.body.append(host);
  createRoot(host).render(
    attachments.map((attachment) =>
      createElement(isImageAttachment(attachment) ? ChatAttachmentImage : ChatAttachmentFile, { key: attachment.url, attachment, tenantUrl }),
    ),
  );
}
