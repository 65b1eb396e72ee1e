import { attachmentFileName } from "./attachments";
import { ChatAttachmentFile, type ChatAttachmentProps } from "./ChatAttachmentFile";
import { ExpandableImage } from "./ExpandableImage";
import { useAuthorizedMediaSource } from "./useAuthorizedMediaSource";

/** An image attachment, fetched with authorisation; shown as a file until (or unless) it loads. */
export function ChatAttachmentImage({ attachment, tenantUrl }: ChatAttachmentProps) {
  const { src, failed } = useAuthorizedMediaSource({
    url: attachment.url,
    sha256: attachment.sha256,
    type: attachment.type,
    tenantUrl,
    allowBareRemote: false,
  });
  if (!src || failed) return <ChatAttachmentFile attachment={attachment} tenantUrl={tenantUrl} />;
  return (
    <figure data-testid="chat-attachment-image" className="m-0 max-w-sm">
      <ExpandableImage src={src} alt={attachmentFileName(attachment)} />
    </figure>
  );
}
