# Delivers every file of a folder (sorted by name) to one recipient over
# Cyrus's LMTP socket, in one session.
import os
import smtplib
import sys

sock, empfaenger, ordner = sys.argv[1], sys.argv[2], sys.argv[3]
# A server that stops answering fails the delivery instead of hanging the test.
lmtp = smtplib.LMTP(sock, timeout=120)
for name in sorted(os.listdir(ordner)):
    with open(os.path.join(ordner, name), "rb") as f:
        abgelehnt = lmtp.sendmail("absender@example.org", [empfaenger], f.read())
    if abgelehnt:
        sys.exit("abgelehnt: %r" % (abgelehnt,))
lmtp.quit()
