#!/usr/bin/perl
# A message made by Perl's Email::MIME: a text body and the file named on the
# command line, under its own (non-ASCII) name.
use strict;
use warnings;
use Email::MIME;
use File::Basename;

my $path = shift;
open(my $fh, '<:raw', $path) or die "$path: $!";
local $/;
my $data = <$fh>;
close $fh;
my $name = basename($path);
utf8::decode($name);
my $mail = Email::MIME->create(
  header_str => [From => 'a@example.org', To => 'b@example.org', Subject => 'from Email::MIME'],
  parts => [
    Email::MIME->create(attributes => {content_type => 'text/plain', charset => 'UTF-8', encoding => 'quoted-printable'},
                        body_str => "body with name=value in it\n"),
    Email::MIME->create(attributes => {content_type => 'application/pdf', encoding => 'base64',
                                       filename => $name, name => $name, disposition => 'attachment'},
                        body => $data),
  ],
);
binmode STDOUT;
print $mail->as_string;
